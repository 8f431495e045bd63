// parse_arguments.h - the orvane command's arguments, parsed and checked
// against what each sub-command takes.
//
// Options may stand anywhere before "--", as "--name VALUE" or "--name=VALUE";
// everything after "--" is an image. A sub-command refuses an option it does
// not take, and every option that takes a value refuses to be given twice.
// Nothing here touches a file: paths are kept exactly as typed.
#pragma once

#include <string>
#include <vector>

#include "command/cli/arguments.h"

// Parses argv[1..argc-1]. False with one line in *error (without the
// program's name) when the arguments do not make a command.
bool ParseArguments(int argc, const char* const* argv, Arguments* arguments, std::string* error);

extern const char kUsage[];

// One option of the table, as --help shows it: its spellings and the
// sub-commands that take it (for the test that holds kUsage to the table).
struct OptionSpelling {
  std::string name;       // "--output"
  std::string shortName;  // "-o", or ""
  bool takesValue = false;
  std::vector<Command> commands;
};
std::vector<OptionSpelling> ListOptions();

