// signals.h - SIGINT, SIGTERM and SIGHUP turned into a stop that every part
// of the command can see and wait on.
//
// The handlers only record the signal and make one descriptor readable; the
// code that talks to host processes polls that descriptor beside its pipes,
// so a stop is noticed at once however long a host takes. Nothing is
// cleaned up inside a handler: the normal paths do it and then exit with
// 128 + the signal's number (130, 143, 129). SIGPIPE is ignored, so a host
// that dies shows as a failed write, not as the end of the command.
#pragma once

// Installs the handlers (without SA_RESTART, so a blocking call such as a
// lock wait returns EINTR) and ignores SIGPIPE.
void InstallStopHandlers();

// The signal that asked the command to stop, or 0.
int StopSignal();

// A descriptor that becomes readable when a stop signal arrives and stays so.
int StopDescriptor();

// 128 + the stop signal.
int StopExitCode();

// For tests: as if the signal had arrived.
void RequestStopForTest(int signal);
