// main.cpp - orvane.exe: a host for filter modules, and the orvane command.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "host/command_line.h"
#include "host/commands.h"

int main(int argc, char** argv) {
  // Plain line feeds: the command's output is read by shells and scripts.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, &line, &error)) {
    std::fprintf(stderr, "orvane: %s (orvane --help)\n", error.c_str());
    return 2;
  }
  return RunCommand(line);
}
