// result_text.cpp - the module's result codes, the host's own and those of
// its descriptor routines, named for the person at the console.
#include "host/result_text.h"

#include "contract/host_interface.h"
#include "host/descriptor_suites.h"
#include "host/pixel_exchange.h"

namespace {

// text points at a string literal, which lives as long as the program, so the table can be
// constexpr and owns nothing.
struct Named {
  std::int16_t code;
  const char* text;
};

// Codes from the module, the host and the descriptor routines share one 16-bit range here. The
// search takes the first match, so each code needs a value of its own: a second row with the same
// code would never be reached.
constexpr Named kNames[] = {
    {kResultOk, "done"},
    {kResultIoError, "could not write the statistics file (the old one, if any, is kept)"},
    {kResultEndOfFile, "the statistics file is damaged or not one that analyze wrote"},
    {kResultFileNotFound, "statistics file not found: run analyze first"},
    {kResultOutOfMemory, "out of memory"},
    {kResultUserCancelled, "cancelled"},
    {kResultKeyMissing, "a recorded setting was missing"},
    {kResultBadSelector, "the filter module does not know that call"},
    {kResultEmptySelection, "nothing selected: no pixel of the mask is more than half selected"},
    {kResultBadHostData, "the filter module refused the image the host described"},
    {kResultNeedsRgb, "the filter module needs an RGB image"},
    {kResultNoDialog, "the filter module could not open its dialog"},
    {kHostRequestOutsideImage, "the filter module asked for pixels outside the image"},
    {kDescriptorWrongType, "a recorded setting has the wrong type"},
    {kDescriptorNoCurrentKey, "the filter module read a recorded setting out of order"},
    {kDescriptorUnsupported, "the filter module used a kind of recorded setting this host does not keep"},
    {kDescriptorBadToken, "the filter module used a closed descriptor"},
};

}  // namespace

// Searches the rows in order: -43 passes three of them and matches kResultFileNotFound. The caller
// gets its own copy of the text.
std::string ResultText(std::int16_t code) {
  for (const Named& n : kNames) {
    if (n.code == code) return n.text;
  }
  // The code widens to int and keeps its sign, so a negative one shows its minus.
  return "the filter module failed (code " + std::to_string(code) + ")";
}
