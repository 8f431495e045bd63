// mode_dialog.h - the modal dialog in which the user picks Analyze or Apply.
#pragma once

#include <cstdint>

#include "call/plugin_data.h"

// Maps a mode code to its button index: 'mox2' 0, 'mox3' 1, 'mox4' 2, else 0.
std::int16_t ModeToIndex(ModeCode mode);

// Stores the mode of button index into the parameters: 1 'mox3', 2 'mox4',
// anything else 'mox2'.
void SetModeByIndex(PluginData* pluginData, std::int16_t index);

// How the mode dialog ended.
enum class DialogOutcome {
  kOk,         // the mode the user chose is in the parameters
  kCancelled,  // the opening values are back and -128 is stored
  kNotShown,   // the dialog could not be opened; nothing changed
};

// Shows the dialog over the host's main window. Cancel puts the mode and the
// entire-image flag back and stores -128; the caller decides what a dialog
// that could not be opened means.
DialogOutcome ShowModeDialog(PluginData* pluginData);
