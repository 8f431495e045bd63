// main.cpp - orvane.exe: a host for filter modules, and the orvane command.
#include <cstdio>

#include "host/command_line.h"
#include "host/commands.h"

int main(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, &line, &error)) {
    std::fprintf(stderr, "orvane: %s (orvane --help)\n", error.c_str());
    return 2;
  }
  return RunCommand(line);
}
