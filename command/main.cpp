// main.cpp - orvane: arguments, libvips, the sub-command, the exit code.
#include <cstdio>
#include <string>

#include "command/arguments.h"
#include "command/commands.h"
#include "command/image_files.h"
#include "command/report.h"

int main(int argc, char** argv) {
  Arguments arguments;
  std::string error;
  if (!ParseArguments(argc, argv, &arguments, &error)) {
    Fail(error + " (orvane --help lists the commands)");
    return kExitUsage;
  }
  if (!arguments.help && !InitImageFiles(argv[0], &error)) {
    Fail(error);
    return kExitFailed;
  }
  int code = RunCommand(arguments);
  std::fflush(stdout);
  return code;
}
