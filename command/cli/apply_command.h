// apply_command.h - apply: every image reshaped to follow the distributions
// of the statistics file (the prefix's, or --stats FILE, lent to the prefix
// for the run), one by one through the module or as one series.
#pragma once

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

// Failures are said on the way; stop as for RunCommand.
Outcome Apply(const Arguments& arguments);
