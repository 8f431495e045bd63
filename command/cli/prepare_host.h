// prepare_host.h - what every sub-command that runs the module needs first:
// the host program and the module where they are said to be, a display when
// a window is wanted, the Wine prefix made, and the names Wine is given for
// both. Looks at those files and makes the prefix; starts nothing.
#pragma once

#include <string>

#include "command/cli/arguments.h"
#include "command/status/outcome.h"
#include "command/wine/host_process.h"
#include "command/wine/wine_prefix.h"

// --host, or orvane-host.exe beside the command.
std::string HostProgram(const Arguments& arguments);

// What asks for a window: "--dialog" when given, otherwise "".
std::string DialogNeed(const Arguments& arguments);

// needsDisplay names what wants a window (--dialog, about), or is empty.
// A failure is said.
Outcome Prepare(const Arguments& arguments, const std::string& needsDisplay, WinePrefix* prefix,
                HostLaunch* launch);
