// mode_dialog_win32.cpp - the mode dialog: ShowModeDialog, its exported dialog
// procedure DissolveProc, and PlaceDialog.
//
// A mode click writes the new mode into the parameters at once; OK only closes
// the dialog, Cancel puts back what was in force when it opened and reports
// -128 through the opening call's result word. The saved values below are
// module-wide because the dialog procedure has nowhere else to keep them; one
// dialog is open at a time, on the host's thread, so nothing guards them.
#include <windows.h>

#include "platform/platform.h"
#include "ui/dialog_placement.h"
#include "ui/mode_dialog.h"
#include "ui/window_system_win32.h"

extern "C" __declspec(dllexport) INT_PTR CALLBACK
    DissolveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void PlaceDialog(HWND dialog);

namespace {

constexpr int kFirstModeButton = 3;  // Analyze; 4 is Apply, 5 (Apply All) has no control
constexpr int kLastModeButton = 5;

PluginData* dialogPluginData = nullptr;
ModeCode savedMode = kModeAnalyze;
std::uint32_t savedEntireImage = 0;

// Called only by the dialog procedure's handlers; the procedure looks first
// that the window system is there.
const WindowSystem& Window() { return *LoadedWindowSystem(); }

FilterParameters* DialogParameters() {
  if (dialogPluginData == nullptr || dialogPluginData->filterRecord == nullptr) return nullptr;
  return ParametersOf(dialogPluginData);
}

// Asked before any notification of a mode button is looked at; every click
// may be taken.
bool ModeClickAllowed(HWND, int) { return true; }

// Called after a mode click with the opening call's block; the dialog shows
// nothing that depends on the mode beyond the buttons themselves.
void UpdateModeControls(PluginData*, int) {}

INT_PTR OnInitDialog(HWND dialog, LPARAM lParam) {
  dialogPluginData = reinterpret_cast<PluginData*>(lParam);
  PlaceDialog(dialog);
  const FilterParameters* parameters = DialogParameters();
  savedMode = parameters != nullptr ? parameters->mode : kModeAnalyze;
  savedEntireImage = parameters != nullptr ? parameters->entireImage : 0;
  Window().CheckRadioButton(dialog, kFirstModeButton, kLastModeButton,
                            kFirstModeButton + ModeToIndex(savedMode));
  return 0;  // no initial focus
}

void OnCancel(HWND dialog) {
  if (FilterParameters* parameters = DialogParameters()) {
    parameters->mode = savedMode;
    parameters->entireImage = static_cast<HostBoolean>(savedEntireImage);
  }
  if (dialogPluginData != nullptr && dialogPluginData->result != nullptr) {
    StoreResult(dialogPluginData, kResultUserCancelled);
  }
  Window().EndDialog(dialog, IDCANCEL);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == IDOK) {
    if (code == BN_CLICKED) Window().EndDialog(dialog, IDOK);
    return 1;
  }
  if (id == IDCANCEL) {
    if (code == BN_CLICKED) OnCancel(dialog);
    return 1;
  }
  if (id >= kFirstModeButton && id <= kLastModeButton) {
    if (!ModeClickAllowed(dialog, id)) return 1;
    // Focus and double-click notifications also come from these buttons.
    if (code != BN_CLICKED) return 1;
    Window().CheckRadioButton(dialog, kFirstModeButton, kLastModeButton, id);
    if (dialogPluginData != nullptr && DialogParameters() != nullptr) {
      SetModeByIndex(dialogPluginData, static_cast<std::int16_t>(id - kFirstModeButton));
    }
    UpdateModeControls(dialogPluginData, 0);
    return 0;
  }
  return 1;
}

}  // namespace

DialogOutcome ShowModeDialog(PluginData* pluginData) {
  if (pluginData == nullptr || pluginData->filterRecord == nullptr) {
    return DialogOutcome::kNotShown;
  }
  const PlatformData* platformData = pluginData->filterRecord->platformData;
  HWND owner = platformData != nullptr ? static_cast<HWND>(platformData->hwnd) : nullptr;
  const WindowSystem* w = LoadedWindowSystem();
  if (w == nullptr) return DialogOutcome::kNotShown;
  INT_PTR answer =
      w->DialogBoxParamA(static_cast<HINSTANCE>(PlatformModuleInstance()), "ORVANEPARAM", owner,
                         DissolveProc, reinterpret_cast<LPARAM>(pluginData));
  // The dialog ends only through OK and Cancel; 0 (an owner that is not a
  // window) and -1 (no template, no desktop) mean it never opened.
  switch (answer) {
    case IDOK:
      return DialogOutcome::kOk;
    case IDCANCEL:
      return DialogOutcome::kCancelled;
    default:
      return DialogOutcome::kNotShown;
  }
}

extern "C" __declspec(dllexport) INT_PTR CALLBACK
    DissolveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Loaded when the dialog opened; a host may also call the procedure itself.
  if (LoadedWindowSystem() == nullptr) return 0;
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog, lParam);
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    default:
      return 0;
  }
}

void PlaceDialog(HWND dialog) {
  const WindowSystem* w = LoadedWindowSystem();
  if (w == nullptr) return;
  HWND reference = w->GetParent(dialog);
  if (reference == nullptr) reference = w->GetDesktopWindow();

  RECT client = {};
  w->GetClientRect(reference, &client);
  POINT topLeft = {client.left, client.top};
  POINT bottomRight = {client.right, client.bottom};
  w->ClientToScreen(reference, &topLeft);
  w->ClientToScreen(reference, &bottomRight);

  RECT window = {};
  w->GetWindowRect(dialog, &window);

  DialogPlacementInput input = {};
  input.referenceLeft = topLeft.x;
  input.referenceTop = topLeft.y;
  input.referenceRight = bottomRight.x;
  input.referenceBottom = bottomRight.y;
  input.captionButtonWidth = w->GetSystemMetrics(SM_CXSIZE);
  input.hasSystemMenu = (w->GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) != 0;
  input.dialogWidth = window.right - window.left;
  input.dialogHeight = window.bottom - window.top;
  input.screenWidth = w->GetSystemMetrics(SM_CXSCREEN);
  input.screenHeight = w->GetSystemMetrics(SM_CYSCREEN);

  const DialogPosition position = ComputeDialogPosition(input);
  w->SetWindowPos(dialog, nullptr, position.x, position.y, input.dialogWidth, input.dialogHeight,
                  SWP_NOZORDER);
}
