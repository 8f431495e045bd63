// The host program's core against the probe filter: loading through the
// property list, refusals, exactly the requested areas and planes, bands
// through Continue, selections, the session's lasting state, scripting and
// the abort test. (The property list reader itself is tested natively.)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "contract/recorded_settings.h"
#include "host/descriptor_suites.h"
#include "host/filter_host.h"
#include "host/handle_services.h"
#include "tests/wine/probe/probe_filter.h"

namespace {

// Runs the host's loading and filtering code against real probe modules and compares what each
// side saw. The fixture opens a session on the probe and finds two variables that the module
// exports: a test writes its request into one, calls Run, then reads what the probe recorded in
// the other. Since the probe inverts the bytes it is given, the expected image can be worked out
// from a copy taken before the run. The script must be set before Run, and both pointers hold only
// while the session keeps the module loaded.
std::string Probe(const char* name) {
  const char* dir = std::getenv("ORVANE_PROBE_DIR");
  std::string d = dir == nullptr ? "." : dir;
  if (!d.empty() && d[0] == '/') d = "Z:" + d;  // a Linux path from the build
  return d + "\\" + name;
}

constexpr FourCharCode kAnalyze = kModeAnalyze;
constexpr FourCharCode kApply = kModeApply;

Image Pattern(int width, int height, int planes) {
  Image image{width, height, planes, {}};
  image.pixels.resize(PixelCount(image) * static_cast<std::size_t>(planes));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // The cast keeps the low eight bits: index 36 gives 255, index 37 gives 262 and so 6. As 7 is
    // odd, a value comes back only after 256 bytes, so a delivery shifted by a column, row or
    // plane shows up as wrong bytes.
    image.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  return image;
}

std::uint8_t At(const Image& image, int x, int y, int p) {
  // Planes are interleaved within a pixel. In a 6 wide image of 4 planes, x 2, y 1, plane 1 is
  // byte (1 * 6 + 2) * 4 + 1 = 33.
  return image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.planes + p];
}

class ProbeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(OpenFilterSession(Probe("probe_filter.8bf"), &session, &error)) << error;
    // GetProcAddress gives the address of the exported variable itself, so assigning through the
    // pointer changes the script inside the loaded module.
    script = reinterpret_cast<ProbeScript*>(GetProcAddress(session.module.library, "probeScript"));
    log = reinterpret_cast<ProbeLog*>(GetProcAddress(session.module.library, "probeLog"));
    ASSERT_NE(script, nullptr);
    ASSERT_NE(log, nullptr);
    // The probe appends to its lists and notes the first input only while its answer count is 1,
    // so each test has to start from zeroed counters.
    std::memset(log, 0, sizeof *log);
  }
  // GoogleTest calls this even after a fatal failure in SetUp, so the session may be one that did
  // not open.
  void TearDown() override { CloseFilterSession(&session); }
  RunOutcome Run(Image* image, const SelectionMask* mask = nullptr, FourCharCode mode = kApply,
                 StopTest stop = {}) {
    RunRequest request;
    request.mode = mode;
    request.stop = stop;
    return RunFilter(&session, image, mask, request);
  }
  FilterSession session;
  ProbeScript* script = nullptr;
  ProbeLog* log = nullptr;
};

TEST(ModuleLoading, EntryPointAndCasesComeFromThePropertyList) {
  FilterModule module;
  std::string error;
  ASSERT_TRUE(LoadFilterModule(Probe("probe_filter.8bf"), &module, &error)) << error;
  EXPECT_EQ(module.properties.entryPoint, "ProbeFilterMain");
  EXPECT_EQ(module.properties.kind, kKindFilter);
  EXPECT_TRUE(SupportsRgb(module.properties));
  ASSERT_TRUE(module.properties.hasCases);
  EXPECT_EQ(module.properties.cases[kCaseFlatImageWithSelection].flags, 0x07);
  EXPECT_EQ(reinterpret_cast<void*>(module.entry),
            reinterpret_cast<void*>(GetProcAddress(module.library, "ProbeFilterMain")));
  UnloadFilterModule(&module);
}

TEST(ModuleLoading, RefusesWhatItCannotRunWithAClearMessage) {
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {Probe("probe_not_a_filter.8bf"), "is not a filter module (its kind is '8BIF')"},
      {Probe("probe_no_rgb.8bf"), "does not filter RGB images"},
      {Probe("missing.8bf"), "cannot load the filter module"},
      {Probe("host_test.exe"), "is not a filter module: it has no property list"},
  };
  for (const Case& c : cases) {
    FilterModule module;
    std::string error;
    EXPECT_FALSE(LoadFilterModule(c.path, &module, &error)) << c.path;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // A refused load must leave no library behind, which is why the loop never unloads anything.
    EXPECT_EQ(module.library, nullptr);
  }
}

TEST_F(ProbeHost, DeliversExactlyTheRequestedAreaAndPlanes) {
  // Rectangles are top, left, bottom, right with the last two exclusive, and plane ranges include
  // both ends. The script therefore asks for rows 1 to 3, columns 2 to 4 and planes 1 and 2.
  Image image = Pattern(6, 5, 4);
  Image before = image;
  *script = ProbeScript{{1, 2, 4, 5}, 1, 2, 0};
  RunOutcome outcome = Run(&image);
  ASSERT_EQ(outcome.result, 0) << outcome.hostError;
  EXPECT_EQ(log->inRowBytes, 3 * 2);  // three columns of planes 1 and 2
  EXPECT_EQ(log->firstInput[0], At(before, 2, 1, 1));
  EXPECT_EQ(log->firstInput[1], At(before, 2, 1, 2));
  EXPECT_EQ(log->firstInput[2], At(before, 3, 1, 1));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      for (int p = 0; p < 4; ++p) {
        // The same area as a test on each byte: bytes outside it, and planes 0 and 3 inside it,
        // must come through untouched.
        bool asked = y >= 1 && y < 4 && x >= 2 && x < 5 && (p == 1 || p == 2);
        std::uint8_t expected = asked ? static_cast<std::uint8_t>(255 - At(before, x, y, p))
                                      : At(before, x, y, p);
        ASSERT_EQ(At(image, x, y, p), expected) << x << "," << y << " plane " << p;
      }
    }
  }
}

TEST_F(ProbeHost, RefusesAreasAndPlanesTheImageDoesNotHave) {
  struct Case {
    HostRect rect;
    std::int16_t lo, hi;
  } cases[] = {
      {{0, 0, 6, 5}, 0, 2},   // one row too many
      {{0, 0, 5, 7}, 0, 2},   // one column too many
      {{-1, 0, 2, 2}, 0, 2},  // above the image
      {{3, 3, 1, 4}, 0, 2},   // upside down
      {{0, 0, 2, 2}, 0, 3},   // a plane a three-plane image lacks
      {{0, 0, 2, 2}, 2, 1},   // planes in the wrong order
  };
  // The probe makes its request from within Start and returns the host's answer as its own result,
  // so the refusal must surface with that selector and before any pixel changes.
  for (const Case& c : cases) {
    Image image = Pattern(6, 5, 3);
    Image before = image;
    *script = ProbeScript{c.rect, c.lo, c.hi, 0};
    RunOutcome outcome = Run(&image);
    EXPECT_EQ(outcome.result, kHostRequestOutsideImage);
    EXPECT_EQ(outcome.selector, kSelectorStart);
    EXPECT_EQ(image.pixels, before.pixels);
  }
}

TEST_F(ProbeHost, DeliversBandByBandThroughContinue) {
  // Five rows in bands of two give rows 0 to 1, 2 to 3 and the single row 4, hence three Continue
  // calls. The next band would begin at row 5, so it is empty and the run goes on to Finish.
  Image image = Pattern(4, 5, 3);
  Image before = image;
  *script = ProbeScript{{0, 0, 0, 0}, 0, 2, 2};
  RunOutcome outcome = Run(&image);
  ASSERT_EQ(outcome.result, 0) << outcome.hostError;
  EXPECT_EQ(outcome.continueCalls, 3);
  const int expected[] = {1, 2, 3, 4, 4, 4, 5};
  ASSERT_EQ(log->callCount, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(log->calls[i], expected[i]);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_EQ(image.pixels[i], 255 - before.pixels[i]) << i;
  }
}

TEST_F(ProbeHost, ASelectionArrivesAsAMaskAndGuardsTheRestWhenTheModuleAsks) {
  Image image = Pattern(4, 2, 3);
  Image before = image;
  // One byte for each pixel of the 4 by 2 image, row by row, which is why the mask's row length is
  // 4 whatever the number of planes.
  SelectionMask mask = {200, 0, 255, 255, 0, 0, 255, 128};
  *script = ProbeScript{{0, 0, 2, 4}, 0, 2, 0};
  RunOutcome outcome = Run(&image, &mask);
  ASSERT_EQ(outcome.result, 0);
  EXPECT_EQ(log->haveMask, 1);
  EXPECT_EQ(log->maskRowBytes, 4);
  EXPECT_EQ(log->firstMask, 200);
  // The probe's selection cases do not allow writing outside the selection.
  for (std::size_t i = 0; i < mask.size(); ++i) {
    for (int p = 0; p < 3; ++p) {
      unsigned a = before.pixels[i * 3 + p];
      unsigned b = 255 - a;
      unsigned m = mask[i];
      // Blends old and inverted value by the mask, with 127 added to round to nearest. For the
      // first byte, a is 3, b is 252 and m is 200: (165 + 50400 + 127) / 255 = 198. A mask of 0
      // gives a back exactly, and 255 gives b.
      EXPECT_EQ(image.pixels[i * 3 + p], (a * (255 - m) + b * m + 127) / 255) << i;
    }
  }
}

TEST_F(ProbeHost, KeepsTheDataWordAndParametersAcrossRunsAndLeavesNothingLocked) {
  Image image = Pattern(3, 3, 3);
  *script = ProbeScript{{0, 0, 3, 3}, 0, 2, 0};
  // Analyze is chosen because Finish always writes Apply: the two values differ, so the recorded
  // mode can only be the one Finish wrote.
  RunOutcome first = Run(&image, nullptr, kAnalyze);
  ASSERT_EQ(first.result, 0);
  EXPECT_EQ(log->dataWordSeen, 0x5EED);  // Finish saw what Parameters stored
  EXPECT_EQ(log->modeRead, kAnalyze);    // the mode came through the descriptor
  EXPECT_EQ(log->readerClose, -1715);    // the probe lists a key nobody wrote
  EXPECT_EQ(first.recordedMode, kApply); // what Finish handed back
  EXPECT_TRUE(log->windowIsReal);
  EXPECT_TRUE(log->handlesWork);
  RunOutcome second = Run(&image);
  ASSERT_EQ(second.result, 0);
  // The count lives in the parameters handle and goes up at each Start, so it reaches 2 only if
  // the second run was given the same handle.
  EXPECT_EQ(log->runs, 2);  // the parameters handle lasted
  EXPECT_EQ(LockedHostHandleCount(&session.services), 0);
  EXPECT_EQ(OpenDescriptorTokenCount(&session.services), 0);
  EXPECT_EQ(LiveHostHandleCount(&session.services), 1);  // only the parameters remain
}

TEST_F(ProbeHost, TheAbortRequestReachesTheModuleAsCancel) {
  Image image = Pattern(3, 3, 3);
  Image before = image;
  *script = ProbeScript{{0, 0, 3, 3}, 0, 2, 0};
  bool stop = true;
  // The lambda captures nothing and so converts to a plain function pointer; the flag travels
  // beside it as an untyped pointer and must outlive the run.
  StopTest asked{[](void* flag) { return *static_cast<bool*>(flag); }, &stop};
  RunOutcome outcome = Run(&image, nullptr, kApply, asked);
  EXPECT_EQ(outcome.result, -128);
  // The flag is set before the run begins, so not even part of the area may have been written.
  EXPECT_EQ(image.pixels, before.pixels);
}

}  // namespace
