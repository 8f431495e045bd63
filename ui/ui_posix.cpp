// ui_posix.cpp - the native build's stand-in for the dialog and the about box.
//
// The native build has no windows. The dialog answers as OK pressed with
// nothing changed, unless a test installed a stand-in through
// ui_test_hooks.h; the about box shows nothing.
#include "ui/about_box.h"
#include "ui/mode_dialog.h"
#include "ui/ui_test_hooks.h"

namespace {
ModeDialogStandIn modeDialogStandIn = nullptr;
int aboutCalls = 0;
}  // namespace

void SetModeDialogStandIn(ModeDialogStandIn standIn) { modeDialogStandIn = standIn; }
int AboutBoxCalls() { return aboutCalls; }

DialogOutcome ShowModeDialog(PluginData* pluginData) {
  if (modeDialogStandIn == nullptr) return DialogOutcome::kOk;
  return modeDialogStandIn(pluginData);
}

void OnAbout(const AboutRecord* aboutRecord) { ShowAbout(aboutRecord, nullptr, 16000); }

std::int32_t ShowAbout(const AboutRecord*, void*, std::uint32_t) {
  ++aboutCalls;
  return 1;
}
