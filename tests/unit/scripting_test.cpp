// Reading the mode at Start and writing it back at Finish.
#include <gtest/gtest.h>

#include "shell/host_handles.h"
#include "shell/scripting.h"
#include "tests/unit/fake_descriptor.h"
#include "tests/unit/shell_fixture.h"
#include "ui/ui_test_hooks.h"

using fake_descriptor::Entry;
using fake_descriptor::state;
using shell_fixture::TestHost;

namespace {

// Plays the host's scripting side through fake descriptor suites: Start reads a recorded mode and
// flag into the parameters, and Finish writes them into a new descriptor. The fakes share one
// global state holding the recorded and written entries and the counts of readers and writers
// opened, and each ScriptingHost resets it. A test therefore records its entries after building
// the host and before calling Start. Other tests cover when the dialog appears, which suites are
// refused, and who disposes of a descriptor.
constexpr FourCharCode kDisP = MakeFourCharCode('d', 'i', 's', 'P');
constexpr FourCharCode kMooD = MakeFourCharCode('m', 'o', 'o', 'D');
constexpr FourCharCode kEntI = MakeFourCharCode('e', 'n', 't', 'I');
constexpr FourCharCode kBool = MakeFourCharCode('b', 'o', 'o', 'l');

int dialogsShown = 0;
DialogOutcome CountDialog(PluginData*) {
  ++dialogsShown;
  return DialogOutcome::kOk;
}

// A host with scripting suites; Start runs no pass (no advance-state).
struct ScriptingHost : TestHost {
  ReadDescriptorProcs reading = fake_descriptor::ReadingProcs();
  WriteDescriptorProcs writing = fake_descriptor::WritingProcs();
  // Points at this object's own two tables, so whatever a test changes in them is what the shell
  // sees.
  DescriptorParameters descriptor{0, 0, 1, nullptr, &writing, &reading};

  ScriptingHost() {
    state = fake_descriptor::State{};
    dialogsShown = 0;
    SetModeDialogStandIn(CountDialog);
    record.descriptorParameters = &descriptor;
  }
  // Frees only a descriptor still held here; Start sets the pointer to null once it has read one.
  ~ScriptingHost() {
    SetModeDialogStandIn(nullptr);
    if (descriptor.descriptor != nullptr) shell_fixture::DisposeTestHandle(descriptor.descriptor);
  }
  // The entries stay in the shared state; the handle holds none of them and only gives Start a
  // descriptor to find. Call it once per host, since a second call would lose the first handle.
  void Record(std::vector<Entry> entries) {
    state.recorded.entries = std::move(entries);
    descriptor.descriptor = shell_fixture::NewTestHandle(4);
  }
};

}  // namespace

TEST(Scripting, RecordedModeAndFlagAreReadAndTheMissingAmountPassedOver) {
  ScriptingHost host;
  host.Record({{kDisP, kMooD, kModeApplyAll}, {kEntI, kBool, 1}});
  EXPECT_EQ(host.Call(kSelectorStart), kResultOk);
  EXPECT_EQ(host.Parameters()->mode, kModeApplyAll);
  EXPECT_EQ(host.Parameters()->entireImage, 1);
  // The list has no kEntI, yet the flag recorded under that key is still read.
  EXPECT_EQ(state.keyList, (std::vector<FourCharCode>{MakeFourCharCode('A', 'm', 'n', 't'), kDisP}));
  EXPECT_EQ(host.descriptor.descriptor, nullptr) << "the descriptor is disposed of after reading";
  EXPECT_EQ(dialogsShown, 0) << "a silent playback shows no dialog";
}

TEST(Scripting, OtherKeysLeaveTheParametersAsTheyWere) {
  ScriptingHost host;
  host.Call(kSelectorParameters);
  // Not the default mode, so a reader that reset the parameters would be noticed.
  host.Parameters()->mode = kModeApply;
  host.Record({{MakeFourCharCode('A', 'm', 'n', 't'), MakeFourCharCode('d', 'o', 'u', 'b'), 7}});
  EXPECT_EQ(host.Call(kSelectorStart), kResultOk);
  EXPECT_EQ(host.Parameters()->mode, kModeApply);
  EXPECT_EQ(host.Parameters()->entireImage, 0);
}

TEST(Scripting, ReaderErrorBecomesStartsResultAndNoPassRuns) {
  ScriptingHost host;
  host.Record({{kDisP, kMooD, kModeAnalyze}});
  state.forceCloseCode = true;
  state.closeCode = -1;
  // Without an advance-state callback Start would normally empty this rectangle, so a bottom of 3
  // proves it returned earlier.
  host.record.inRect = HostRect{1, 2, 3, 4};
  EXPECT_EQ(host.Call(kSelectorStart), -1);
  EXPECT_EQ(host.record.inRect.bottom, 3) << "Start stopped before it touched the rectangles";
}

TEST(Scripting, EndlessReaderIsCutShort) {
  ScriptingHost host;
  host.Record({});
  state.endlessKeys = true;
  host.Call(kSelectorStart);
  // The main check is that Start returns at all; the count shows that the reader was really
  // opened.
  EXPECT_EQ(state.readersOpened, 1);
}

// Nothing is recorded, so the choice rests on playInfo alone: 1 shows the dialog, 0 and 3 do not.
// Without suites playInfo is not consulted and the dialog is shown. showDialog ends at 0 even
// where no dialog appeared.
TEST(Scripting, WhenTheDialogIsShown) {
  struct Case {
    const char* name;
    bool suites;
    std::int16_t playInfo;
    int shown;
  };
  const Case cases[] = {
      {"no suites", false, 0, 1},
      {"host asks for it", true, 1, 1},
      {"silent playback", true, 0, 0},
      {"other play info", true, 3, 0},
  };
  for (const Case& c : cases) {
    ScriptingHost host;
    if (!c.suites) host.record.descriptorParameters = nullptr;
    host.descriptor.playInfo = c.playInfo;
    host.Call(kSelectorStart);
    EXPECT_EQ(dialogsShown, c.shown) << c.name;
    EXPECT_EQ(host.Parameters()->showDialog, 0) << c.name << ": cleared after the dialog";
  }
}

TEST(Scripting, FinishWritesTheModeAndTheFlagOnlyWhenSet) {
  for (bool entire : {false, true}) {
    ScriptingHost host;
    host.Call(kSelectorParameters);
    host.Parameters()->mode = kModeApply;
    host.Parameters()->entireImage = entire ? 1 : 0;
    host.descriptor.recordInfo = 2;
    EXPECT_EQ(host.Call(kSelectorFinish), kResultOk);
    // An assertion that stops the test, because the lines below index the entries. A cleared flag
    // is left out rather than written as 0.
    ASSERT_EQ(state.written.entries.size(), entire ? 2u : 1u);
    EXPECT_EQ(state.written.entries[0].key, kDisP);
    EXPECT_EQ(state.written.entries[0].type, kMooD);
    EXPECT_EQ(state.written.entries[0].value, kModeApply);
    if (entire) EXPECT_EQ(state.written.entries[1].key, kEntI);
    // The host receives the very handle the writer produced.
    EXPECT_EQ(host.descriptor.descriptor, state.writtenHandle);
    EXPECT_EQ(host.descriptor.recordInfo, 0);
  }
}

// Each case spoils one thing, and any one of them shuts off both directions: a faulty writing
// table also stops reading. A full routine count is not enough, since a single null routine is
// refused too.
TEST(Scripting, SuitesThatFailTheTestAreNotUsed) {
  struct Case {
    const char* name;
    void (*spoil)(ScriptingHost&);
  };
  const Case cases[] = {
      {"descriptor version 1", [](ScriptingHost& h) { h.descriptor.version = 1; }},
      {"reading version 1", [](ScriptingHost& h) { h.reading.version = 1; }},
      {"17 reading routines", [](ScriptingHost& h) { h.reading.routineCount = 17; }},
      {"15 writing routines", [](ScriptingHost& h) { h.writing.routineCount = 15; }},
      {"writing version 1", [](ScriptingHost& h) { h.writing.version = 1; }},
      {"no reading table", [](ScriptingHost& h) { h.descriptor.readProcs = nullptr; }},
      {"missing reading routine", [](ScriptingHost& h) { h.reading.getPinnedUnitFloat = nullptr; }},
      {"missing writing routine", [](ScriptingHost& h) { h.writing.putScopedObject = nullptr; }},
  };
  for (const Case& c : cases) {
    ScriptingHost host;
    host.Record({{kDisP, kMooD, kModeApply}});
    c.spoil(host);
    EXPECT_FALSE(DescriptorSuitesUsable(&host.descriptor)) << c.name;
    host.Call(kSelectorStart);
    host.Call(kSelectorFinish);
    EXPECT_EQ(state.readersOpened + state.writersOpened, 0) << c.name;
    // The recorded mode is apply, so the default analyze shows that it was never read.
    EXPECT_EQ(host.Parameters()->mode, kModeAnalyze) << c.name;
  }
}

TEST(Scripting, WithoutHostHandleServicesTheHostsDescriptorIsOnlyLetGo) {
  ScriptingHost host;
  host.record.handleServices = nullptr;  // the module's own handles from here
  host.Record({{kDisP, kMooD, kModeApply}});
  // Start clears the field without freeing the handle, so the test keeps its own copy to dispose
  // of at the end.
  HostHandle recorded = host.descriptor.descriptor;
  shell_fixture::handleLog.disposed = 0;
  EXPECT_EQ(host.Call(kSelectorStart), kResultOk);
  EXPECT_EQ(host.Parameters()->mode, kModeApply);
  EXPECT_EQ(host.descriptor.descriptor, nullptr);
  host.Call(kSelectorFinish);
  HostHandle written = host.descriptor.descriptor;
  host.Call(kSelectorFinish);  // a second Finish lets go of the first one's descriptor
  // Checked before the test's own disposals, which would raise the same count.
  EXPECT_EQ(shell_fixture::handleLog.disposed, 0) << "the host's handles are the host's";
  shell_fixture::DisposeTestHandle(recorded);
  shell_fixture::DisposeTestHandle(written);
  // These two were made while the record had no handle services, so they are the module's own and
  // must go back through its routine. Clearing both words afterwards keeps the fixture's
  // destructor from freeing them as test handles.
  DisposeSystemHandle(host.record.parameters);
  DisposeSystemHandle(reinterpret_cast<HostHandle>(host.data));
  host.record.parameters = nullptr;
  host.data = 0;
}
