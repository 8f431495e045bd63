// PLACEHOLDER until the dialog and the about box land.
#include <windows.h>

#include "ui/about_box.h"
#include "ui/mode_dialog.h"

bool ShowModeDialog(PluginData*) { return false; }
void OnAbout(const AboutRecord*) {}
std::int32_t ShowAbout(const AboutRecord*, void*, std::uint32_t) { return 0; }
extern "C" __declspec(dllexport) INT_PTR CALLBACK DissolveProc(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}
