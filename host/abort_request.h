// abort_request.h - the user's request to stop (Ctrl-C in the console), as
// the host's abort test and advance-state callback see it.
#pragma once

// Installs the console handler that turns Ctrl-C and Ctrl-Break into a
// request to stop; the process then ends cleanly, not at once.
void InstallAbortHandler();

bool AbortRequested();
void RequestAbort();
void ClearAbortRequest();
