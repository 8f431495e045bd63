// host_interface.h - the contract between an Orvane filter module and its host.
//
// Everything a host hands to the module, and everything the module hands back,
// is declared here: the filter record, the about record, the selectors, the
// result codes, the handle services and the scripting descriptor services.
// Our own host program (host/) and every test host include this same header,
// so a module built against it runs in any of them.
//
// Rules of the contract:
//   - The host calls ENTRYPOINT on one thread, one call at a time.
//   - Rectangles are four 16-bit signed numbers, top, left, bottom, right;
//     bottom and right lie one past the last row and column. A rectangle is
//     empty when all four are 0.
//   - Four-character codes are 32-bit numbers whose most significant byte is
//     the first character ('mox2' is 0x6D6F7832).
//   - Every callback uses the C calling convention of the platform.
//   - Outcomes travel through the host's 16-bit signed result word.
//
// This header holds declarations only. It lives in contract/ with
// recorded_settings.h: the module, the host and the command include it, and
// it includes nothing but the standard integer types.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types

// A four-character code, first character in the most significant byte.
using FourCharCode = std::uint32_t;

constexpr FourCharCode MakeFourCharCode(char a, char b, char c, char d) {
  return (static_cast<FourCharCode>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<FourCharCode>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<FourCharCode>(static_cast<unsigned char>(c)) << 8) |
         static_cast<FourCharCode>(static_cast<unsigned char>(d));
}

// A handle: the address of a word that holds the address of the handle's data.
// The data may move while the handle is unlocked; the word always follows it.
using HostHandle = void**;

// A rectangle of the image, in pixels from the image origin.
struct HostRect {
  std::int16_t top;     // first row
  std::int16_t left;    // first column
  std::int16_t bottom;  // one past the last row
  std::int16_t right;   // one past the last column
};

// An 8-bit boolean as the host passes it: 0 false, anything else true.
using HostBoolean = std::uint8_t;

// ---------------------------------------------------------------------------
// Selectors: the first argument of ENTRYPOINT.

enum : std::int16_t {
  kSelectorAbout = 0,       // show the about box; record is an AboutRecord
  kSelectorParameters = 1,  // the host wants the lasting parameters to exist
  kSelectorPrepare = 2,     // the module states how much memory it needs
  kSelectorStart = 3,       // the run itself
  kSelectorContinue = 4,    // called while any of the three rectangles is set
  kSelectorFinish = 5,      // the run is over; scripting values are handed back
};

// ---------------------------------------------------------------------------
// Result codes stored in the host's result word.
//
// 0 and the negative codes below are the module's; any other code a host sees
// was passed on from the host's own advance-state callback or scripting reader.

enum : std::int16_t {
  kResultOk = 0,                  // success; stored on entry of selectors 1 to 5
  kResultIoError = -36,           // the statistics file could not be written, or
                                  // its path holds no regular file (a folder, a FIFO,
                                  // a device); what was there is left exactly as it was
  kResultEndOfFile = -39,         // the statistics file is short, damaged (not one
                                  // that Analyze wrote) or no regular file; the image
                                  // is untouched
  kResultFileNotFound = -43,      // no statistics file: Apply needs an Analyze first
  kResultOutOfMemory = -108,      // a handle could not be made or locked, or the
                                  // host's handle is smaller than what it must hold
  kResultUserCancelled = -128,    // dialog Cancel, or the host's abort test said stop
  kResultKeyMissing = -1715,      // scripting reader: a listed key was absent
                                  // (passed over by the module, never stored)
  kResultBadSelector = -30100,    // a selector outside 0 to 5
  kResultEmptySelection = -30101, // Analyze counted no pixel (nothing is more than
                                  // half selected); the statistics file is kept
  kResultBadHostData = -30102,    // the host's record, rectangles, strides or
                                  // buffers cannot hold the image it describes, or
                                  // it delivered other rectangles or planes than
                                  // were asked for; nothing was read or written
  kResultNeedsRgb = -30103,       // the image has fewer than three planes
  kResultNoDialog = -30104,       // the mode dialog could not be opened (the host's
                                  // window is not a window, no desktop, no template);
                                  // no pass ran
};

// ---------------------------------------------------------------------------
// Handle services (filter record field handleServices).
//
// A block of version 1 with at least 7 routines, in this order. The module uses
// them only when version, count and the first four routines check out;
// otherwise it falls back to handles of its own in system memory.

struct HandleServices {
  std::int16_t version;      // 1
  std::int16_t routineCount; // number of routines that follow, at least 7
  HostHandle (*newHandle)(std::int32_t size);       // zero-filled data of size bytes, or null
  void (*disposeHandle)(HostHandle handle);          // releases handle and data
  std::int32_t (*getHandleSize)(HostHandle handle);  // data size in bytes
  std::int16_t (*setHandleSize)(HostHandle handle, std::int32_t size);  // 0 or an error code
  void* (*lockHandle)(HostHandle handle, HostBoolean moveHigh);  // data address, fixed until unlock
  void (*unlockHandle)(HostHandle handle);           // the data may move again
  void (*recoverSpace)(std::int32_t size);           // asks the host to free memory
};

// ---------------------------------------------------------------------------
// Scripting descriptor services (filter record field descriptorParameters).

// A reader's or writer's token, opaque to the module.
using DescriptorToken = void*;

// Reading routines: version 0, at least 18 routines, in this order. Each get
// routine reads the value of the key that getKey delivered last.
struct ReadDescriptorProcs {
  std::int16_t version;       // 0
  std::int16_t routineCount;  // at least 18
  DescriptorToken (*openReader)(HostHandle descriptor, const FourCharCode* keyList);  // keyList ends with 0; null on failure
  std::int16_t (*closeReader)(DescriptorToken token);  // 0, -1715 if a listed key was missing, or an error
  HostBoolean (*getKey)(DescriptorToken token, FourCharCode* key, FourCharCode* type, std::int32_t* flags);  // false when no key is left
  std::int16_t (*getInteger)(DescriptorToken token, std::int32_t* value);
  std::int16_t (*getFloat)(DescriptorToken token, double* value);
  std::int16_t (*getUnitFloat)(DescriptorToken token, FourCharCode* unit, double* value);
  std::int16_t (*getBoolean)(DescriptorToken token, HostBoolean* value);
  std::int16_t (*getText)(DescriptorToken token, HostHandle* text);  // the module owns the handle it receives
  std::int16_t (*getAlias)(DescriptorToken token, HostHandle* alias);
  std::int16_t (*getEnumerated)(DescriptorToken token, FourCharCode* value);
  std::int16_t (*getClass)(DescriptorToken token, FourCharCode* value);
  std::int16_t (*getSimpleReference)(DescriptorToken token, void* reference);
  std::int16_t (*getObject)(DescriptorToken token, FourCharCode* type, HostHandle* object);
  std::int16_t (*getCount)(DescriptorToken token, std::uint32_t* count);
  std::int16_t (*getString)(DescriptorToken token, std::uint8_t* text);  // length-prefixed, 256 bytes
  std::int16_t (*getPinnedInteger)(DescriptorToken token, std::int32_t low, std::int32_t high, std::int32_t* value);
  std::int16_t (*getPinnedFloat)(DescriptorToken token, const double* low, const double* high, double* value);
  std::int16_t (*getPinnedUnitFloat)(DescriptorToken token, const double* low, const double* high, FourCharCode* unit, double* value);
};

// Writing routines: version 0, at least 16 routines, in this order.
struct WriteDescriptorProcs {
  std::int16_t version;       // 0
  std::int16_t routineCount;  // at least 16
  DescriptorToken (*openWriter)();  // a new, empty descriptor; null on failure
  std::int16_t (*closeWriter)(DescriptorToken token, HostHandle* descriptor);  // hands the finished descriptor to the caller
  std::int16_t (*putInteger)(DescriptorToken token, FourCharCode key, std::int32_t value);
  std::int16_t (*putFloat)(DescriptorToken token, FourCharCode key, const double* value);
  std::int16_t (*putUnitFloat)(DescriptorToken token, FourCharCode key, FourCharCode unit, const double* value);
  std::int16_t (*putBoolean)(DescriptorToken token, FourCharCode key, HostBoolean value);
  std::int16_t (*putText)(DescriptorToken token, FourCharCode key, HostHandle text);
  std::int16_t (*putAlias)(DescriptorToken token, FourCharCode key, HostHandle alias);
  std::int16_t (*putEnumerated)(DescriptorToken token, FourCharCode key, FourCharCode type, FourCharCode value);
  std::int16_t (*putClass)(DescriptorToken token, FourCharCode key, FourCharCode value);
  std::int16_t (*putSimpleReference)(DescriptorToken token, FourCharCode key, const void* reference);
  std::int16_t (*putObject)(DescriptorToken token, FourCharCode key, FourCharCode type, HostHandle object);
  std::int16_t (*putCount)(DescriptorToken token, FourCharCode key, std::uint32_t count);
  std::int16_t (*putString)(DescriptorToken token, FourCharCode key, const std::uint8_t* text);
  std::int16_t (*putScopedClass)(DescriptorToken token, FourCharCode key, FourCharCode value);
  std::int16_t (*putScopedObject)(DescriptorToken token, FourCharCode key, FourCharCode type, HostHandle object);
};

// What the host tells the module about scripting, and where the module hands
// its values back.
struct DescriptorParameters {
  std::int16_t version;     // 0
  std::int16_t playInfo;    // 1: the host asks for the dialog; otherwise a silent playback
  std::int16_t recordInfo;  // 0: the dialog is optional when the run is recorded
  HostHandle descriptor;    // the recorded values, or null; the module disposes of it after reading
  WriteDescriptorProcs* writeProcs;  // writing routines
  ReadDescriptorProcs* readProcs;    // reading routines
};

// ---------------------------------------------------------------------------
// Platform data: its first word is the host's main window.

struct PlatformData {
  void* hwnd;  // the host's main window (an HWND on Windows); owns the dialog and the about box
};

// ---------------------------------------------------------------------------
// Callbacks of the filter record.

// True (low 8 bits not 0) when the user asked the host to stop.
using AbortTestProc = HostBoolean (*)();

// Delivers the input and mask rectangles' planes into the buffers and takes
// the output buffer of the previous request back into the image. Answers 0 or
// an error code, which the module passes on. After a 0 the record must still
// hold the rectangles and planes the module asked for, and the filter
// rectangle it had: the module reads and writes no buffer of a delivery that
// is less or other than its request (-30102).
using AdvanceStateProc = std::int16_t (*)();

// Shows pixels in a window; the module only tests that it is present.
using DisplayPixelsProc = std::int16_t (*)(const void* source, const HostRect* rect,
                                           std::int32_t destRow, std::int32_t destColumn,
                                           void* platformContext);

// ---------------------------------------------------------------------------
// The filter record, handed to ENTRYPOINT for selectors 1 to 5.

struct FilterRecord {
  AbortTestProc abortProc;     // Continue asks it whether to stop
  HostHandle parameters;       // the module's lasting parameters; null until the module makes them
  std::int16_t imageRows;      // image height in pixels
  std::int16_t imageColumns;   // image width in pixels
  std::int16_t planes;         // planes per pixel (3 for RGB, 4 with transparency)
  HostRect filterRect;         // the area to filter: the whole image, from the origin
  std::int32_t maxSpace;       // memory the host can give; Prepare sets the module's need
  std::int32_t bufferSpace;    // memory the module needs beyond the buffers; Prepare sets 0
  HostRect inRect;             // the input area the module requests
  HostRect outRect;            // the output area the module requests
  HostRect maskRect;           // the mask area the module requests
  std::int16_t inLoPlane;      // first input plane requested
  std::int16_t inHiPlane;      // last input plane requested
  std::int16_t outLoPlane;     // first output plane requested
  std::int16_t outHiPlane;     // last output plane requested
  void* inData;                // input pixels of inRect, planes interleaved, set by the host
  std::int32_t inRowBytes;     // bytes from one input row to the next
  void* outData;               // output pixels of outRect, planes interleaved, set by the host
  std::int32_t outRowBytes;    // bytes from one output row to the next
  void* maskData;              // selection mask of maskRect, one byte a pixel, 255 selected
  std::int32_t maskRowBytes;   // bytes from one mask row to the next
  HostBoolean haveMask;        // a selection exists and maskData holds it
  PlatformData* platformData;  // host window
  DisplayPixelsProc displayPixels;   // present when the host can show pixels
  HandleServices* handleServices;    // the host's handle services, or null
  AdvanceStateProc advanceState;     // delivers the requested areas; null if the host cannot
  HostBoolean supportsAbsolutePlanes;  // host: plane numbers may be absolute
  HostBoolean wantsAbsolutePlanes;     // module: plane numbers are absolute
  DescriptorParameters* descriptorParameters;  // scripting, or null
};

// The about record, handed to ENTRYPOINT for selector 0.
struct AboutRecord {
  PlatformData* platformData;  // host window, owner of the about box
};

// ---------------------------------------------------------------------------
// The entry point the module exports. The property list names it.
//
//   selector  one of the selectors above
//   record    FilterRecord*, or AboutRecord* for kSelectorAbout
//   data      a pointer-sized word the host keeps for the module; 0 at first
//   result    the host's result word

#if defined(_WIN32)
#define ORVANE_EXPORT __declspec(dllexport)
#else
#define ORVANE_EXPORT __attribute__((visibility("default")))
#endif

using EntryPointProc = void (*)(std::int16_t selector, void* record, std::intptr_t* data,
                                std::int16_t* result);
