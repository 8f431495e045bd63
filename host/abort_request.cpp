// abort_request.cpp - the stop request, set from the console's handler thread
// and read from the host's thread.
#include "host/abort_request.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> requested{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    requested = true;
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void InstallAbortHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }
bool AbortRequested() { return requested; }
void RequestAbort() { requested = true; }
void ClearAbortRequest() { requested = false; }
