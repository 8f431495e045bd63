// window_system_win32.cpp - LoadedWindowSystem: user32 by name (a known
// library, which the loader takes from the system folder), each call by its
// export.
#include "ui/window_system_win32.h"

namespace {

template <typename Call>
bool Find(HMODULE library, const char* name, Call* call) {
  // Through void*: the export's real type is the declared one, not FARPROC's.
  *call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return *call != nullptr;
}

bool Load(WindowSystem* w) {
  HMODULE user = LoadLibraryA("user32.dll");
  if (user == nullptr) return false;
  return Find(user, "CheckRadioButton", &w->CheckRadioButton) &&
         Find(user, "ClientToScreen", &w->ClientToScreen) &&
         Find(user, "DialogBoxParamA", &w->DialogBoxParamA) &&
         Find(user, "EndDialog", &w->EndDialog) && Find(user, "GetClientRect", &w->GetClientRect) &&
         Find(user, "GetDesktopWindow", &w->GetDesktopWindow) &&
         Find(user, "GetParent", &w->GetParent) &&
         Find(user, "GetSystemMetrics", &w->GetSystemMetrics) &&
         Find(user, "GetWindowLongA", &w->GetWindowLongA) &&
         Find(user, "GetWindowRect", &w->GetWindowRect) &&
         Find(user, "LoadStringA", &w->LoadStringA) && Find(user, "MessageBoxA", &w->MessageBoxA) &&
         Find(user, "SetWindowPos", &w->SetWindowPos);
}

}  // namespace

const WindowSystem* LoadedWindowSystem() {
  // The module is called on the host's one thread, so the first load needs
  // no guard; a failed one is tried again next time.
  static WindowSystem calls;
  static bool loaded = false;
  if (!loaded) loaded = Load(&calls);
  return loaded ? &calls : nullptr;
}
