// commands.h - the sub-commands: analyze, apply, match, histogram, about,
// and --version.
//
// Every check that can be made before a run is made before the first one:
// outputs, inputs and masks (match decodes all of them before its Analyze),
// statistics files. So a refused command changes nothing, and a failed one
// leaves no output and the statistics file as it was.
#pragma once

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

// Exit codes: 0 done, 1 a failure (each one line on stderr), 2 a usage
// error, 128 + the signal after SIGINT, SIGTERM or SIGHUP. main makes them
// from the command's outcome.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "" when every output the command line names (-o, or the names
// output_names.h gives the images on it) can be named and is in a format
// results are written in; otherwise the usage error's line. (The images of
// a --from list are named with the plan, output_plan.h.)
std::string OutputFormatProblem(const Arguments& arguments);

// The command, its failures said on the way. A batch asks for the stop
// signal before each new image, the check of the outputs between its lookups.
Outcome RunCommand(const Arguments& arguments);
