// mode_codes.cpp - the mode dialog's buttons and the mode codes they stand for.
//
// Button ids 3, 4 and 5 form one range; index = id - 3. The template has
// buttons for Analyze and Apply only; 'mox4' arrives through scripting.
#include "ui/mode_dialog.h"

std::int16_t ModeToIndex(ModeCode mode) {
  switch (mode) {
    case kModeApply:
      return 1;
    case kModeApplyAll:
      return 2;
    default:
      return 0;
  }
}

void SetModeByIndex(PluginData* pluginData, std::int16_t index) {
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr) return;
  switch (index) {
    case 1:
      parameters->mode = kModeApply;
      break;
    case 2:
      parameters->mode = kModeApplyAll;
      break;
    default:
      parameters->mode = kModeAnalyze;
      break;
  }
}
