// window_system_win32.h - the window system's calls the dialog and the about
// box make, loaded the first time one of them is shown.
//
// The module does not import the window system: a host that loads it only
// to run it silently (a batch's hosts, by the hundred) then never loads it
// either, and a process that does joins the desktop at its start, which
// costs it and the whole prefix far more than the run itself.
#pragma once

#include <windows.h>

struct WindowSystem {
  decltype(&::CheckRadioButton) CheckRadioButton;
  decltype(&::ClientToScreen) ClientToScreen;
  decltype(&::DialogBoxParamA) DialogBoxParamA;
  decltype(&::EndDialog) EndDialog;
  decltype(&::GetClientRect) GetClientRect;
  decltype(&::GetDesktopWindow) GetDesktopWindow;
  decltype(&::GetParent) GetParent;
  decltype(&::GetSystemMetrics) GetSystemMetrics;
  decltype(&::GetWindowLongA) GetWindowLongA;
  decltype(&::GetWindowRect) GetWindowRect;
  decltype(&::LoadStringA) LoadStringA;
  decltype(&::MessageBoxA) MessageBoxA;
  decltype(&::SetWindowPos) SetWindowPos;
};

// The calls, loaded on first use and kept for the process's life; null when
// the window system cannot be loaded or lacks one of them (then nothing is
// shown).
const WindowSystem* LoadedWindowSystem();
