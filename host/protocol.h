// protocol.h - the frames the orvane command and the host program exchange
// over the host's standard input and output.
//
// A request carries one thing for the host to do (run the module on an image,
// show its about box, describe it, stop the run in hand, end); an answer
// carries what came of it. Both are a fixed little-endian header followed by
// their variable parts; docs/host-protocol.md gives the layout byte by byte.
//
// The same code frames on both sides: the 32-bit host under Wine and the
// native command. Every length read from the other side is checked against
// the limits below before anything is allocated, so a damaged or hostile
// stream gives an error, never a huge allocation or a read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint32_t kProtocolVersion = 2;

// Requests, in the header's kind field.
enum class RequestKind : std::uint32_t {
  kRun = 1,       // run the module on the image that follows
  kAbout = 2,     // selector 0: the module's about box
  kDescribe = 3,  // the module's property list, in the answer's description
  kStop = 4,      // the user asked to stop: the run in hand ends through the abort test
  kQuit = 5,      // no more requests: the host unloads the module and exits
  kShare = 6,     // a file, by its Unix path, that later runs' pixels lie in
};

// Files a host maps for pixels at once (a worker's images in flight).
constexpr std::uint32_t kSharedSlots = 4;

// The largest image a request may carry: the filter record's sizes are
// 16-bit, and the host holds input, output and mask at once.
constexpr std::uint32_t kMostImageSide = 30000;
constexpr std::uint64_t kMostImagePixels = 200ull * 1000 * 1000;
constexpr std::uint32_t kMostTextBytes = 64 * 1024;
constexpr std::uint32_t kMostFields = 64;

struct HostRequest {
  RequestKind kind = RequestKind::kRun;
  std::uint32_t mode = 0;     // run: the mode, as a recorded action hands it over
  bool showDialog = false;    // run: the module shows its dialog (play info 1)
  std::uint32_t width = 0;    // run: the image
  std::uint32_t height = 0;
  std::uint32_t planes = 0;   // 3 (RGB) or 4 (RGB and transparency)
  std::vector<std::uint8_t> pixels;  // height rows of width pixels of planes bytes
  std::vector<std::uint8_t> mask;    // empty, or one byte a pixel (the selection)
  // run: -1, the pixels and mask follow the frame; 0 to kSharedSlots - 1, they
  // lie in that slot's shared file instead (pixels from its first byte, the
  // mask after them) and the answer's pixels come back there. hasMask says
  // whether a mask lies there.
  int sharedSlot = -1;
  bool hasMask = false;
  // share: the slot (in sharedSlot) and the Unix path of its file; empty:
  // the host lets the slot go.
  std::string sharedPath;
  // Written instead of pixels and mask when not null (the caller keeps them
  // alive through the write); never set by a reader.
  const std::uint8_t* pixelsFrom = nullptr;
  const std::uint8_t* maskFrom = nullptr;
};

// What a describe answer says of the module. On the wire each is a field of
// its own, a tag and a value, so a reader passes over the fields it does not
// know and finds the ones it does in any order.
struct ModuleDescription {
  std::string module;     // the module as the host was asked to load it
  std::string name;       // the menu entry
  std::string category;   // the menu category
  std::uint32_t interfaceVersion = 0;  // the filter interface: major in the high half
  std::string entryPoint;
  // The module's statistics file as a Linux path, as Wine's drive mapping
  // names it (through the prefix's drive link); it may not exist yet.
  std::string statisticsFile;
};

struct HostAnswer {
  RequestKind kind = RequestKind::kRun;  // the request answered
  std::int16_t result = 0;      // the module's result word (the first non-zero), or 0
  std::int16_t selector = 0;    // the call that gave it
  std::uint32_t recordedMode = 0;  // the mode Finish handed back, 0 if none
  std::string resultText;       // the result in words
  std::string hostError;        // set when the host itself could not do the request
  ModuleDescription description;  // describe: the module; empty otherwise
  std::uint32_t width = 0;      // the image after the run, when pixels is not empty
  std::uint32_t height = 0;
  std::uint32_t planes = 0;
  std::vector<std::uint8_t> pixels;
  // The pixels after the run lie where the request's did, not in pixels: in
  // the request's shared slot (the host writes them there), or in the buffer
  // the reader was given.
  bool pixelsInPlace = false;
};

// A byte stream: read fills exactly n bytes or answers false (end or error);
// write sends all n bytes or answers false.
struct ByteReader {
  void* context;
  bool (*read)(void* context, std::uint8_t* into, std::size_t n);
};
struct ByteWriter {
  void* context;
  bool (*write)(void* context, const std::uint8_t* from, std::size_t n);
};

// Reading answers one of these; kEnd means the stream ended cleanly before
// a new frame began.
enum class FrameStatus { kOk, kEnd, kBroken };

bool WriteRequest(const ByteWriter& out, const HostRequest& request);
FrameStatus ReadRequest(const ByteReader& in, HostRequest* request, std::string* error);

bool WriteAnswer(const ByteWriter& out, const HostAnswer& answer);
// into: when not null, pixels that follow the frame and are exactly intoBytes
// long are read there (pixelsInPlace set) instead of into answer->pixels, so
// a batch reuses one buffer and nothing is zero-filled first.
FrameStatus ReadAnswer(const ByteReader& in, HostAnswer* answer, std::string* error,
                       std::uint8_t* into = nullptr, std::size_t intoBytes = 0);

// The bytes a run's shared slot must hold: the pixels, then the mask.
std::size_t SharedBytes(std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                        bool mask);

// Whether a request's image fields describe an image the host can take:
// sides 1..kMostImageSide, kMostImagePixels at most, 3 or 4 planes. One
// line in *error otherwise.
bool ImageFieldsValid(std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                      std::string* error);

// Byte readers and writers over memory, for tests and the fuzzer.
struct MemoryStream {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
};
ByteReader MemoryReader(MemoryStream* stream);
ByteWriter MemoryWriter(MemoryStream* stream);
