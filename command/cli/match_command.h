// match_command.h - match: the reference analyzed into the statistics file,
// then every image applied with it (one by one, or as one series), in the
// one lock on the prefix's statistics.
#pragma once

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

// Failures are said on the way; stop as for RunCommand.
Outcome Match(const Arguments& arguments);
