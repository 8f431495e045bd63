// ui_test_hooks.h - native build only: stand-ins for the windows.
#pragma once

#include "call/plugin_data.h"
#include "ui/mode_dialog.h"

// Called in place of the mode dialog; answers what ShowModeDialog answers.
using ModeDialogStandIn = DialogOutcome (*)(PluginData* pluginData);
void SetModeDialogStandIn(ModeDialogStandIn standIn);

// How often the about box was asked for.
int AboutBoxCalls();
