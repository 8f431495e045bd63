// look_command.h - apply --look FILE: every image (or the one clip) graded
// with a saved .cube LUT, with no analysis, no module and no Wine. The look
// is read and checked first, then the outputs planned as any apply's, then
// the images mapped on every core. Writes the outputs and the page.
#pragma once

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

Outcome ApplyLook(const Arguments& arguments);
