// The host program's core drives the real module: it finds the entry point
// through the property list, and selectors 0 to 5 and bad ones go through it
// with nothing left locked.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "contract/recorded_settings.h"
#include "host/descriptor_suites.h"
#include "host/filter_host.h"
#include "host/handle_services.h"

namespace {

constexpr FourCharCode kAnalyze = kModeAnalyze;

std::string ModulePath() { return std::string(std::getenv("ORVANE_DIST_WIN")) + "\\Orvane.8bf"; }

// Byte i holds i % 251, so byte 250 is 250 and byte 251 is 0 again. 251 is prime, so the pattern
// does not repeat in step with the 3 channels or with the row lengths used here.
Image Gradient(int width, int height) {
  Image image{width, height, 3, {}};
  image.pixels.resize(PixelCount(image) * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>(i % 251);
  }
  return image;
}

// What PressWhenShown passes to its second thread and gets back: button and choice are set before
// that thread starts, seen and owner are filled in by CloseMessageBox.
struct Box {
  bool seen = false;
  HWND owner = nullptr;
  int button = IDOK;  // the button pressed
  int choice = 0;     // a control clicked before the button, if any
};

// An EnumWindows callback: TRUE goes on to the next top-level window, FALSE stops at the one
// handled. The walk covers the whole desktop, so the process id is compared as well as the class,
// #32770, which dialogs and message boxes share.
BOOL CALLBACK CloseMessageBox(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[16] = {0};
  GetClassNameA(window, name, sizeof name);
  if (process == GetCurrentProcessId() && std::string(name) == "#32770" &&
      IsWindowVisible(window)) {
    auto* box = reinterpret_cast<Box*>(found);
    box->owner = GetWindow(window, GW_OWNER);
    box->seen = true;
    // Sent, not posted: the control has handled its click before the button's message is queued,
    // so the dialog closes with the choice already made.
    if (box->choice != 0) SendMessageA(GetDlgItem(window, box->choice), BM_CLICK, 0, 0);
    HWND button = GetDlgItem(window, box->button);
    if (button != nullptr) {
      PostMessageA(button, BM_CLICK, 0, 0);
    } else {
      // With no control of that id, the dialog gets the command itself; the high word 0 is
      // BN_CLICKED.
      PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(box->button), 0);
    }
    return FALSE;
  }
  return TRUE;
}

// Stricter than having no area: a rectangle of four equal edges such as 4, 4, 4, 4 would not pass,
// since each edge must be 0.
bool AllEmpty(const FilterRecord& r) {
  auto empty = [](const HostRect& x) { return x.top == 0 && x.left == 0 && x.bottom == 0 && x.right == 0; };
  return empty(r.inRect) && empty(r.outRect) && empty(r.maskRect);
}

// Runs show() while a second thread presses button in the first dialog box
// of this process that appears.
template <typename Show>
Box PressWhenShown(int button, Show show, int choice = 0) {
  // Tells the presser that show() has returned, so a run that opens no box ends the polling at its
  // next check instead of after the full 200 * 50 ms, about 10 seconds.
  std::atomic<bool> done{false};
  Box box;
  box.button = button;
  box.choice = choice;
  std::thread presser([&] {
    for (int i = 0; i < 200 && !box.seen && !done; ++i) {
      EnumWindows(CloseMessageBox, reinterpret_cast<LPARAM>(&box));
      Sleep(50);
    }
  });
  // show() blocks in the dialog's modal loop on this thread, which is why the press has to come
  // from another.
  show();
  done = true;
  // The presser writes to box and reads done by reference, so it must have ended before box is
  // read and both go out of scope.
  presser.join();
  return box;
}

class RealModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(OpenFilterSession(ModulePath(), &session, &error)) << error;
  }
  // GoogleTest calls TearDown even after a fatal failure in SetUp, so this also runs for a session
  // that failed to open.
  void TearDown() override { CloseFilterSession(&session); }
  FilterSession session;
};

TEST_F(RealModule, IsAFilterForRgbThatWritesOutsideTheSelection) {
  const PropertyList& p = session.module.properties;
  EXPECT_EQ(p.entryPoint, "ENTRYPOINT");
  EXPECT_EQ(p.name, "Orvane...");
  EXPECT_EQ(p.category, "ZEV");
  ASSERT_TRUE(p.hasCases);
  EXPECT_NE(p.cases[kCaseFlatImageWithSelection].flags & kCaseWritesOutsideSelection, 0);
}

TEST_F(RealModule, AboutOpensItsBoxOwnedByTheHostWindowAndMakesNothing) {
  Box box = PressWhenShown(IDOK, [&] { ShowModuleAbout(&session); });
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(box.owner, session.window);
  EXPECT_EQ(session.data, 0);
  EXPECT_EQ(LiveHostHandleCount(&session.services), 0);
}

// Makes by hand the calls that RunFilter makes for a whole run, in selector order, so that the
// state can be checked between them.
TEST_F(RealModule, SelectorsOneToFiveMakeARunAndLeaveNothingLocked) {
  Image image = Gradient(40, 30);
  RunRequest request;
  request.mode = kAnalyze;
  BeginRun(&session, &image, nullptr, request);
  EXPECT_EQ(CallSelector(&session, kSelectorParameters), 0);
  EXPECT_NE(session.parameters, nullptr);
  EXPECT_NE(session.data, 0);
  EXPECT_EQ(LockedHostHandleCount(&session.services), 0);
  EXPECT_EQ(CallSelector(&session, kSelectorPrepare), 0);
  EXPECT_EQ(session.record.maxSpace, 40 * 30 * 3);
  EXPECT_EQ(CallSelector(&session, kSelectorStart), 0);
  // Start leaves the three rectangles empty, so it asks for no image data; Continue and Finish are
  // called all the same and must answer 0.
  EXPECT_TRUE(AllEmpty(session.record));
  EXPECT_EQ(CallSelector(&session, kSelectorContinue), 0);
  EXPECT_EQ(CallSelector(&session, kSelectorFinish), 0);
  // The mode is read back from the descriptor while the run is still open; the open tokens are
  // counted only after EndRun.
  FourCharCode type = 0, mode = 0;
  EXPECT_TRUE(
      FindEnumerated(&session.services, session.scripting.descriptor, kKeyMode, &type, &mode));
  EXPECT_EQ(mode, kAnalyze);
  EXPECT_EQ(LockedHostHandleCount(&session.services), 0);
  EndRun(&session);
  EXPECT_EQ(OpenDescriptorTokenCount(&session.services), 0);
}

TEST_F(RealModule, ABadSelectorIsRefusedAndUnlocked) {
  Image image = Gradient(4, 4);
  BeginRun(&session, &image, nullptr, RunRequest{});
  for (std::int16_t selector : {6, -1, 200}) {
    // Reset on each turn, so that the -30100 of the turn before cannot pass for a new answer. 6 is
    // the first number past the last selector, 5.
    session.result = 77;
    EXPECT_EQ(CallSelector(&session, selector), -30100) << selector;
    EXPECT_EQ(LockedHostHandleCount(&session.services), 0);
  }
  EndRun(&session);
}

TEST_F(RealModule, AWholeRunThroughTheHost) {
  Image image = Gradient(64, 48);
  RunRequest request;
  request.mode = kAnalyze;
  RunOutcome outcome = RunFilter(&session, &image, nullptr, request);
  EXPECT_EQ(outcome.result, 0) << outcome.hostError;
  EXPECT_EQ(outcome.recordedMode, kAnalyze);
  EXPECT_EQ(LockedHostHandleCount(&session.services), 0);
  EXPECT_EQ(OpenDescriptorTokenCount(&session.services), 0);
}

// Play info 1 asks for the mode dialog; it belongs to the host's window, OK
// runs the mode it shows and Cancel runs nothing.
TEST_F(RealModule, TheDialogOpensOnlyWhenAskedFor) {
  Image image = Gradient(8, 8);
  RunRequest request;
  request.mode = kAnalyze;
  request.showDialog = true;
  RunOutcome outcome;
  // The same outcome variable is overwritten by each of the three runs, so its checks must come
  // before the next run.
  Box box = PressWhenShown(IDCANCEL, [&] { outcome = RunFilter(&session, &image, nullptr, request); });
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(box.owner, session.window);
  EXPECT_EQ(outcome.result, -128);
  box = PressWhenShown(IDOK, [&] { outcome = RunFilter(&session, &image, nullptr, request); });
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.recordedMode, kAnalyze);
  request.showDialog = false;
  // IDOK is still armed although no box is expected: if one did open, it would be closed and the
  // check on seen would fail, rather than the run waiting on the dialog.
  box = PressWhenShown(IDOK, [&] { outcome = RunFilter(&session, &image, nullptr, request); });
  EXPECT_FALSE(box.seen);
  EXPECT_EQ(outcome.result, 0);
}

// The user picks the mode in the dialog: Analyze on one photograph, then
// Apply on another, each a whole run with its passes.
TEST_F(RealModule, WholeRunsInTheModeThatTheDialogChose) {
  constexpr int kAnalyzeButton = 3;
  constexpr int kApplyButton = 4;
  constexpr FourCharCode kApply = kModeApply;
  RunRequest request;  // no recorded mode: the dialog decides
  request.showDialog = true;
  RunOutcome outcome;

  Image reference = Gradient(40, 30);
  // The presser clicks the mode's control first and OK second, so the recorded mode checked below
  // comes from the dialog and not from the request.
  Box box = PressWhenShown(
      IDOK, [&] { outcome = RunFilter(&session, &reference, nullptr, request); }, kAnalyzeButton);
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(outcome.result, 0) << outcome.hostError;
  EXPECT_EQ(outcome.recordedMode, kAnalyze);
  EXPECT_EQ(outcome.requests, 1);

  Image image{40, 30, 3, {}};
  image.pixels.assign(PixelCount(image) * 3, 0);
  // Values run from 0 to 63 in stretches of 37 bytes: byte 37 is the first 1, byte 2368 is 0
  // again. The reference reaches 250, so the two images have clearly different distributions for
  // Apply to work on.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i / 37 % 64);
  // RunFilter changes the image in place, so a copy is kept for the comparison.
  Image before = image;
  box = PressWhenShown(
      IDOK, [&] { outcome = RunFilter(&session, &image, nullptr, request); }, kApplyButton);
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(outcome.result, 0) << outcome.hostError;
  EXPECT_EQ(outcome.recordedMode, kApply);
  // The count tells the modes apart: Analyze made one request above, Apply makes two.
  EXPECT_EQ(outcome.requests, 2);
  EXPECT_NE(image.pixels, before.pixels) << "Apply reshaped the image";
  EXPECT_EQ(LockedHostHandleCount(&session.services), 0);
  EXPECT_EQ(OpenDescriptorTokenCount(&session.services), 0);
}

}  // namespace
