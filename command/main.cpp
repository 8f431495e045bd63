// main.cpp - orvane: arguments, libvips, the sub-command, the exit status.
#include <string>

#include "command/cli/parse_arguments.h"
#include "command/cli/commands.h"
#include "command/image/image_files.h"
#include "command/os/signals.h"
#include "command/status/status_printer.h"

namespace {

// The one place the exit status is made: a stop signal's whenever one came
// (the run was cut short, whatever it got to), otherwise the outcome's.
int ExitStatus(const Outcome& outcome) {
  if (StopSignal() != 0) return StopExitCode();
  return outcome.done() ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  std::string error;
  if (!ParseArguments(argc, argv, &arguments, &error)) {
    Status().Failure(error + " (orvane --help lists the commands)");
    return kExitUsage;
  }
  RouteLibraryOutput();
  if (!arguments.help && !InitImageFiles(argv[0], &error)) {
    Status().Failure(error);
    return kExitFailed;
  }
  // A format nothing writes, or an output no name can be made for, is the
  // command line's fault, said before any run.
  std::string unwritable = arguments.help ? "" : OutputFormatProblem(arguments);
  if (!unwritable.empty()) {
    Status().Failure(unwritable);
    return kExitUsage;
  }
  if (!arguments.help) InstallStopHandlers();
  int status = ExitStatus(RunCommand(arguments));
  Status().Flush();
  return status;
}
