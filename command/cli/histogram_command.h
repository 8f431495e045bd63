// histogram_command.h - histogram: the red, green and blue level histograms
// of the images drawn side by side into one plot. Needs no host.
#pragma once

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

// Failures are said on the way.
Outcome Histogram(const Arguments& arguments);
