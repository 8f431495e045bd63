// hidden_window.cpp - the window's four calls, found in user32 when the
// first window is made.
#include "host/hidden_window.h"

namespace {

struct WindowCalls {
  decltype(&::RegisterClassA) RegisterClassA = nullptr;
  decltype(&::CreateWindowExA) CreateWindowExA = nullptr;
  decltype(&::DefWindowProcA) DefWindowProcA = nullptr;
  decltype(&::DestroyWindow) DestroyWindow = nullptr;
};

template <typename Call>
bool Find(HMODULE library, const char* name, Call* call) {
  // Through void*: the export's real type is the declared one, not FARPROC's.
  *call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return *call != nullptr;
}

// Loaded once, on the host's main thread, and kept for the process's life.
const WindowCalls* Calls() {
  static WindowCalls calls;
  static bool loaded = false;
  if (!loaded) {
    HMODULE user = LoadLibraryA("user32.dll");  // a known library: the system's own
    loaded = user != nullptr && Find(user, "RegisterClassA", &calls.RegisterClassA) &&
             Find(user, "CreateWindowExA", &calls.CreateWindowExA) &&
             Find(user, "DefWindowProcA", &calls.DefWindowProcA) &&
             Find(user, "DestroyWindow", &calls.DestroyWindow);
  }
  return loaded ? &calls : nullptr;
}

}  // namespace

HWND MakeHiddenWindow() {
  const WindowCalls* w = Calls();
  if (w == nullptr) return nullptr;
  static const char* kClass = "OrvaneHostWindow";
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = w->DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClass;
  w->RegisterClassA(&windowClass);
  // Without a display there is no window; the module's windows then have no
  // owner, which is all a silent run needs.
  return w->CreateWindowExA(0, kClass, "Orvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 320, 200, nullptr, nullptr, windowClass.hInstance,
                            nullptr);
}

void DestroyHiddenWindow(HWND window) {
  if (window == nullptr) return;  // and the window system stays unloaded
  if (const WindowCalls* w = Calls()) w->DestroyWindow(window);
}
