// analyze_command.h - analyze: the image's distributions stored in the
// statistics file (and kept in --stats FILE when given).
#pragma once

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

// Failures are said on the way.
Outcome Analyze(const Arguments& arguments);
