// Prepare's memory sizing, Start's decisions and Continue's stepping.
#include <gtest/gtest.h>

#include "platform/platform_test_hooks.h"
#include "shell/filter_parameters.h"
#include "tests/unit/shell_fixture.h"
#include "ui/ui_test_hooks.h"

using shell_fixture::TestHost;

namespace {

// Calls the filter's entry point with one selector after another and checks what Prepare writes
// into the record, when Start goes on to a pass, and how Continue moves the rectangles. Parameters
// comes first wherever a test sets a field, because the fields live in a handle that call creates.
// The advance-state and abort callbacks take no context, so they report through two variables here
// that each RunningHost resets. A pass shows itself by the advance count, and an emptied rectangle
// by the loss of its starting size.
int advanceCalls = 0;
std::int16_t CountingAdvance() {
  ++advanceCalls;
  return -108;  // refuse, so a pass that asks ends without touching buffers
}

bool abortAnswer = false;
HostBoolean TestAbort() { return abortAnswer ? 1 : 0; }

DialogOutcome CancelDialog(PluginData* pluginData) {
  *pluginData->result = kResultUserCancelled;
  return DialogOutcome::kCancelled;
}

// Sets no result of its own, so the kResultNoDialog a test expects after it has to come from the
// shell.
DialogOutcome DialogThatCannotOpen(PluginData*) { return DialogOutcome::kNotShown; }

bool IsEmpty(const HostRect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

// The rectangles start as 0, 0, 5, 5 so that a test can tell emptied ones from untouched ones: a
// bottom of 5 means Start never wrote them.
struct RunningHost : TestHost {
  RunningHost() {
    advanceCalls = 0;
    abortAnswer = false;
    record.advanceState = CountingAdvance;
    record.displayPixels = shell_fixture::NoDisplay;
    record.abortProc = TestAbort;
    record.inRect = record.outRect = record.maskRect = HostRect{0, 0, 5, 5};
  }
};

}  // namespace

// Rows grow from rowsBefore until a band no longer fits maxSpace or the image height is reached; a
// count already past the height is kept. Both sizes fit 2 * planes + 1 bytes per pixel: 200 * 7 =
// 1400, and 32767 * 9 = 294903. In the last case 7282 rows take 2147483646 bytes and still fit, so
// 7283 is the first count over. The new maxSpace is rows * columns * planes, 100 * 200 * 3 =
// 60000, held at 2147483647 when the product is larger.
TEST(Prepare, SizesRowsAndTheMemoryRequest) {
  struct Case {
    const char* name;
    HostRect filter;
    std::int16_t planes;
    std::int32_t maxSpace;
    std::int16_t rowsBefore;
    std::int16_t rowsAfter;
    std::int32_t maxSpaceAfter;
  };
  const Case cases[] = {
      // rowBytes 1400: 7 rows need 9800 bytes, 8 rows 11200.
      {"stops at the first band over the space", {0, 0, 100, 200}, 3, 10000, 1, 8, 60000},
      {"more space than the image", {0, 0, 100, 200}, 3, 1 << 24, 1, 100, 60000},
      {"rows already at the height", {0, 0, 100, 200}, 3, 1 << 24, 100, 100, 60000},
      {"rows beyond the height", {0, 0, 100, 200}, 3, 1 << 24, 300, 300, 60000},
      {"largest image saturates", {0, 0, 32767, 32767}, 4, 2147483647, 1, 7283, 2147483647},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.Call(kSelectorParameters);
    host.Parameters()->rowsPerPass = c.rowsBefore;
    host.record.filterRect = c.filter;
    host.record.planes = c.planes;
    host.record.maxSpace = c.maxSpace;
    // A nonzero mark, so that the 0 expected below proves Prepare wrote the field.
    host.record.bufferSpace = 77;
    EXPECT_EQ(host.Call(kSelectorPrepare), kResultOk) << c.name;
    EXPECT_EQ(host.Parameters()->rowsPerPass, c.rowsAfter) << c.name;
    EXPECT_EQ(host.record.maxSpace, c.maxSpaceAfter) << c.name;
    EXPECT_EQ(host.record.bufferSpace, 0) << c.name;
  }
}

TEST(Start, RunsNoPassWithoutTheCallbacksOrInTheExcludedHost) {
  struct Case {
    const char* name;
    bool advance, display, premiere;
  };
  const Case cases[] = {
      {"no advance-state", false, true, false},
      {"no display-pixels", true, false, false},
      {"excluded host", true, true, true},
  };
  for (const Case& c : cases) {
    RunningHost host;
    if (!c.advance) host.record.advanceState = nullptr;
    if (!c.display) host.record.displayPixels = nullptr;
    host.Call(kSelectorParameters);
    // Set after the Parameters call, which creates the block this flag lives in.
    host.Parameters()->hostIsPremiere = c.premiere ? 1 : 0;
    EXPECT_EQ(host.Call(kSelectorStart), kResultOk) << c.name;
    EXPECT_EQ(advanceCalls, 0) << c.name;
    EXPECT_TRUE(IsEmpty(host.record.inRect) && IsEmpty(host.record.outRect) &&
                IsEmpty(host.record.maskRect))
        << c.name;
  }
}

// Unlike a missing callback, neither outcome empties the rectangles: their bottom stays 5.
TEST(Start, CancelOrADialogThatCannotOpenRunsNoPassAndLeavesTheRectangles) {
  struct Case {
    const char* name;
    ModeDialogStandIn dialog;
    std::int16_t result;
  };
  const Case cases[] = {
      {"cancel", CancelDialog, kResultUserCancelled},
      {"cannot open", DialogThatCannotOpen, kResultNoDialog},
  };
  for (const Case& c : cases) {
    RunningHost host;
    SetModeDialogStandIn(c.dialog);
    EXPECT_EQ(host.Call(kSelectorStart), c.result) << c.name;
    SetModeDialogStandIn(nullptr);
    EXPECT_EQ(advanceCalls, 0) << c.name;
    EXPECT_EQ(host.record.inRect.bottom, 5) << c.name;
    EXPECT_EQ(host.Parameters()->showDialog, 0) << c.name << ": the next Start asks again";
  }
}

// The mode is left at its default, analyze. The refusal -108 comes back unchanged as Start's
// result, and a count of 1 shows that the request is not repeated.
TEST(Start, AnalyzeAsksTheHostForTheImage) {
  RunningHost host;
  EXPECT_EQ(host.Call(kSelectorStart), -108) << "the host's answer to the request";
  EXPECT_EQ(advanceCalls, 1);
  EXPECT_TRUE(IsEmpty(host.record.inRect) && IsEmpty(host.record.maskRect));
}

TEST(Start, ApplyAllRunsTheApplyPass) {
  for (ModeCode mode : {kModeApply, kModeApplyAll}) {
    RunningHost host;
    host.Call(kSelectorParameters);
    host.Parameters()->mode = mode;
    // The statistics file is read first, and there is none.
    PlatformSetStatisticsPath("/nonexistent-orvane-folder/e11hh33");
    // Both modes fail on the missing file before any request to the host, so the count stays 0
    // while the rectangles are already emptied.
    EXPECT_EQ(host.Call(kSelectorStart), kResultFileNotFound);
    EXPECT_EQ(advanceCalls, 0);
    EXPECT_TRUE(IsEmpty(host.record.inRect) && IsEmpty(host.record.outRect));
    PlatformSetStatisticsPath(nullptr);
  }
}

TEST(Start, ImageWithFewerThanThreePlanesRunsNoPass) {
  RunningHost host;
  host.record.planes = 1;
  // Too few planes is an error result, yet inRect is emptied, unlike after a cancel.
  EXPECT_EQ(host.Call(kSelectorStart), kResultNeedsRgb);
  EXPECT_EQ(advanceCalls, 0);
  EXPECT_TRUE(IsEmpty(host.record.inRect));
}

TEST(Start, UnknownModeRunsNothingAndLeavesTheRectangles) {
  RunningHost host;
  host.Call(kSelectorParameters);
  // A code outside the known modes still gives kResultOk, so only the untouched rectangles tell
  // this from a Start that emptied them.
  host.Parameters()->mode = MakeFourCharCode('x', 'y', 'z', 'w');
  EXPECT_EQ(host.Call(kSelectorStart), kResultOk);
  EXPECT_EQ(advanceCalls, 0);
  EXPECT_EQ(host.record.inRect.bottom, 5);
}

// Start left all three rectangles at zero, so each step moves top and bottom together by 8 rows
// and the height stays 0. The tops go 8, 16, and then 24 would pass the filter's bottom of 20, so
// the rectangles are emptied instead.
TEST(Continue, StepsBandsWhenNoPassRan) {
  RunningHost host;
  host.record.advanceState = nullptr;
  host.record.filterRect = HostRect{0, 0, 20, 10};
  host.Call(kSelectorStart);  // runWhole false, rectangles emptied
  host.Parameters()->rowsPerPass = 8;
  const HostRect expected[] = {{8, 0, 8, 0}, {16, 0, 16, 0}, {0, 0, 0, 0}};
  for (const HostRect& e : expected) {
    EXPECT_EQ(host.Call(kSelectorContinue), kResultOk);
    for (const HostRect* r : {&host.record.inRect, &host.record.maskRect, &host.record.outRect}) {
      EXPECT_EQ(r->top, e.top);
      EXPECT_EQ(r->left, e.left);
      EXPECT_EQ(r->bottom, e.bottom);
      EXPECT_EQ(r->right, e.right);
    }
  }
}

TEST(Continue, BandNearTheLargestRowEndsInsteadOfWrapping) {
  RunningHost host;
  host.record.advanceState = nullptr;
  host.Call(kSelectorStart);
  host.Parameters()->rowsPerPass = 8;
  host.record.filterRect = HostRect{0, 0, 32767, 10};
  // 32760 + 8 is 32768, one more than a 16-bit row can hold. Wrapped, it would be -32768, which
  // lies above the bottom edge, and the stepping would go on.
  host.record.inRect = HostRect{32760, 0, 32765, 10};
  host.Call(kSelectorContinue);
  EXPECT_TRUE(IsEmpty(host.record.inRect));
}

TEST(Continue, EmptiesAtOnceAfterAPassAndHonoursTheAbortTest) {
  RunningHost host;
  host.Call(kSelectorParameters);
  host.Parameters()->runWhole = 1;
  EXPECT_EQ(host.Call(kSelectorContinue), kResultOk);
  EXPECT_TRUE(IsEmpty(host.record.inRect));

  // Filled again because the call before emptied it. runWhole is still 1, so without the abort
  // this call would empty it too; a bottom of 2 shows that the abort is tested first.
  host.record.inRect = HostRect{1, 1, 2, 2};
  abortAnswer = true;
  EXPECT_EQ(host.Call(kSelectorContinue), kResultUserCancelled);
  EXPECT_EQ(host.record.inRect.bottom, 2) << "an abort leaves the rectangles";

  host.record.abortProc = nullptr;  // a host without an abort test never aborts
  EXPECT_EQ(host.Call(kSelectorContinue), kResultOk);
}

TEST(Parameters, DefaultsAndASecondInitChangesNothing) {
  TestHost host;
  host.Call(kSelectorParameters);
  FilterParameters* p = host.Parameters();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mode, kModeAnalyze);
  EXPECT_EQ(p->rowsPerPass, 1);
  EXPECT_EQ(p->entireImage, 0);
  EXPECT_EQ(p->runWhole, 0);
  EXPECT_EQ(p->hostIsPremiere, 0);
  // Differs from the default, so a second Parameters call that filled in the defaults again would
  // show.
  p->mode = kModeApplyAll;
  host.Call(kSelectorParameters);
  EXPECT_EQ(host.Parameters(), p);
  EXPECT_EQ(p->mode, kModeApplyAll);
}

TEST(Parameters, MadeByTheNextCallAfterAFailure) {
  TestHost host;
  host.Call(kSelectorParameters);  // block and parameters
  // The pointer is cleared as well as the handle freed, so the shell finds no parameters and the
  // fixture does not free them twice.
  shell_fixture::DisposeTestHandle(host.record.parameters);
  host.record.parameters = nullptr;
  // The index is 0-based, so the number made so far names the very next handle. Only that one
  // fails, because the count then moves on, and the later Parameters call succeeds.
  shell_fixture::handleLog.failNewAt = shell_fixture::handleLog.made;
  EXPECT_EQ(host.Call(kSelectorStart), kResultOutOfMemory);
  EXPECT_EQ(host.record.parameters, nullptr);
  EXPECT_EQ(host.Call(kSelectorParameters), kResultOk);
  EXPECT_NE(host.Parameters(), nullptr);
}

TEST(Parameters, AHostHandleThatCannotHoldThemStopsEveryHandler) {
  struct Case {
    const char* name;
    std::int32_t size;   // size of the handle the host hands in
    bool nullData;       // a handle whose data word is null
  };
  const Case cases[] = {{"two bytes", 2, false}, {"null data word", 16, true}};
  for (const Case& c : cases) {
    RunningHost host;
    host.record.parameters = shell_fixture::NewTestHandle(c.size);
    // Kept because the null case overwrites the only pointer to the block, which the fixture's
    // destructor still has to free.
    void* data = *host.record.parameters;
    if (c.nullData) *host.record.parameters = nullptr;
    for (std::int16_t selector : {kSelectorParameters, kSelectorPrepare, kSelectorStart}) {
      EXPECT_EQ(host.Call(selector), kResultOutOfMemory) << c.name << ", selector " << selector;
    }
    EXPECT_EQ(advanceCalls, 0) << c.name;
    *host.record.parameters = data;  // give the fixture its block back
  }
}
