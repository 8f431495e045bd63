// about_command.h - about (the module's about box) and --version (the
// command's version and what the host reads of the module): the two
// requests of the host that carry no image.
#pragma once

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

// Failures are said on the way.
Outcome About(const Arguments& arguments);
Outcome Version(const Arguments& arguments);
