// about_box_win32.cpp - the about box: the about text in an information
// message box with an empty caption, owned by the host's window.
//
// Touches nothing of the host but the about record's window handle; a string
// that does not load leaves its zero-filled buffer empty.
#include <windows.h>

#include "platform/platform.h"
#include "ui/about_box.h"
#include "ui/window_system_win32.h"

namespace {
constexpr std::uint32_t kAboutTextId = 16000;  // its caption is the next id
constexpr int kTextBufferSize = 256;
constexpr int kTextLimit = 255;
constexpr int kCaptionBufferSize = 60;
constexpr int kCaptionLimit = 60;
}  // namespace

void OnAbout(const AboutRecord* aboutRecord) {
  ShowAbout(aboutRecord, PlatformModuleInstance(), kAboutTextId);
}

std::int32_t ShowAbout(const AboutRecord* aboutRecord, void* instance, std::uint32_t textId) {
  char text[kTextBufferSize] = {};
  char caption[kCaptionBufferSize] = {};
  HWND owner = nullptr;
  if (aboutRecord != nullptr && aboutRecord->platformData != nullptr) {
    owner = static_cast<HWND>(aboutRecord->platformData->hwnd);
  }
  const WindowSystem* w = LoadedWindowSystem();
  if (w == nullptr) return 0;  // as a message box that cannot open
  auto* module = static_cast<HINSTANCE>(instance);
  w->LoadStringA(module, textId, text, kTextLimit);
  w->LoadStringA(module, textId + 1, caption, kCaptionLimit);
  return w->MessageBoxA(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}
