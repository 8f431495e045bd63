// pass_control.cpp - the handlers of Parameters, Prepare, Start, Continue and
// Finish, which drive one run of the filter.
//
// Start does the whole work in one call: it reads the scripting values, shows
// the mode dialog when asked to, and runs the chosen pass, which fetches the
// whole image itself and empties the three rectangles, so the host goes on to
// Finish. Continue only steps bands for a host that calls it anyway.
//
// The rectangles, plane count and spaces are the host's numbers: every sum and
// product over them is formed wide enough that it cannot overflow.
#include "shell/pass_control.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "shell/filter_parameters.h"
#include "shell/scripting.h"
#include "stats/passes.h"
#include "ui/mode_dialog.h"

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int16_t kInt16Max = std::numeric_limits<std::int16_t>::max();

std::int32_t SaturateToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp(value, kInt32Min, kInt32Max));
}

bool IsPassMode(ModeCode mode) {
  return mode == kModeAnalyze || mode == kModeApply || mode == kModeApplyAll;
}

// Moves the input band down by rowsPerPass and copies it to the mask and
// output bands; false once the band has left the filter rectangle.
bool StepRows(FilterRecord* record, std::int16_t rowsPerPass) {
  // A parameters block that the host kept for us may have been damaged; a
  // band of no rows would keep a host calling Continue for ever.
  std::int32_t step = std::max<std::int32_t>(rowsPerPass, 1);
  std::int32_t top = std::int32_t{record->inRect.top} + step;
  std::int32_t bottom = std::int32_t{record->inRect.bottom} + step;
  if (top >= record->filterRect.bottom) return false;
  record->inRect.top = static_cast<std::int16_t>(top);
  record->inRect.bottom = static_cast<std::int16_t>(std::min<std::int32_t>(bottom, kInt16Max));
  record->maskRect = record->inRect;
  record->outRect = record->inRect;
  return true;
}

}  // namespace

void OnParameters(PluginData* pluginData) { InitParameters(pluginData); }

void OnPrepare(PluginData* pluginData) {
  FilterRecord* record = pluginData->filterRecord;
  record->bufferSpace = 0;
  InitParameters(pluginData);
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr) return;

  const HostRect& area = record->filterRect;
  std::int64_t height = std::int64_t{area.bottom} - area.top;
  std::int64_t width = std::int64_t{area.right} - area.left;
  // Two rows of all planes plus a byte a column: an input, an output and a
  // mask row.
  std::int64_t rowBytes = width * record->planes * 2 + width;
  while (SaturateToInt32(rowBytes * parameters->rowsPerPass) < record->maxSpace &&
         parameters->rowsPerPass < height && parameters->rowsPerPass < kInt16Max) {
    ++parameters->rowsPerPass;
  }
  record->maxSpace =
      SaturateToInt32(std::int64_t{area.bottom} * area.right * std::int64_t{record->planes});
}

void OnStart(PluginData* pluginData) {
  InitParameters(pluginData);
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr) return;
  FilterRecord* record = pluginData->filterRecord;

  parameters->runWhole = record->advanceState != nullptr && record->displayPixels != nullptr &&
                         !parameters->hostIsPremiere;
  ReadDescriptorParams(pluginData);
  if (parameters->showDialog) {
    // A dialog that cannot open leaves the user no say: running the pass in
    // whatever mode was stored could replace the statistics file unasked.
    if (ShowModeDialog(pluginData) == DialogOutcome::kNotShown) {
      StoreResult(pluginData, kResultNoDialog);
    }
    // The handle is not locked, and the host's own message loop ran while
    // the dialog was open: read its data word afresh.
    parameters = ParametersOf(pluginData);
    if (parameters == nullptr) return;
    parameters->showDialog = 0;
  }
  if (*pluginData->result != kResultOk) return;

  if (parameters->runWhole) {
    RunMode(pluginData);
  } else {
    EmptyRectangles(record);
  }
}

void RunMode(PluginData* pluginData) {
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr || !IsPassMode(parameters->mode)) return;

  // A host that evaluates the enable expression may hand us a grayscale
  // image; the passes need planes 0 to 2 and must not ask for planes that
  // do not exist.
  FilterRecord* record = pluginData->filterRecord;
  if (record->planes < 3) {
    StoreResult(pluginData, kResultNeedsRgb);
    EmptyRectangles(record);
    return;
  }
  if (parameters->mode == kModeAnalyze) {
    AnalyzeImage(pluginData);
  } else {
    ApplyStatistics(pluginData);
  }
}

void OnContinue(PluginData* pluginData) {
  FilterRecord* record = pluginData->filterRecord;
  bool aborted = record->abortProc != nullptr && record->abortProc() != 0;
  if (aborted || *pluginData->result != kResultOk) {
    StoreResult(pluginData, kResultUserCancelled);
    return;
  }
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr) return;

  if (!parameters->runWhole && StepRows(record, parameters->rowsPerPass)) return;
  EmptyRectangles(record);
}

void OnFinish(PluginData* pluginData) {
  if (ParametersOf(pluginData) == nullptr) return;
  WriteDescriptorParams(pluginData);
}
