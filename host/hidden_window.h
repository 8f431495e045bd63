// hidden_window.h - the host's hidden main window, which owns the module's
// windows as an editor's main window does.
//
// The window system is loaded only here, when the window is made: a host
// that makes none (one that shows nothing, as a batch's are) never loads it,
// and a process that does joins the desktop at its start, which costs it
// and the prefix's one server far more than a run.
#pragma once

#include <windows.h>

// The window, or null when there is no display (or no window system).
HWND MakeHiddenWindow();
void DestroyHiddenWindow(HWND window);
