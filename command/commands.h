// commands.h - the sub-commands: analyze, apply, match, histogram, about,
// and --version.
//
// Every check that can be made before a run is made before the first one:
// outputs, inputs and masks (match decodes all of them before its Analyze),
// statistics files. So a refused command changes nothing, and a failed one
// leaves no output and the statistics file as it was.
#pragma once

#include "command/arguments.h"

// Exit codes: 0 done, 1 a failure (each one line on stderr), 2 a usage
// error, 128 + the signal after SIGINT, SIGTERM or SIGHUP.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int RunCommand(const Arguments& arguments);
