// commands.h - the sub-commands of orvane, each a sequence of runs of the
// filter module in one session.
#pragma once

#include "host/command_line.h"

// Exit codes: 0 done, 1 a failure (one line on stderr each), 2 a usage error,
// 130 stopped by Ctrl-C.
int RunCommand(const CommandLine& line);
