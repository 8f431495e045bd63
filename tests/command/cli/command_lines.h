// command_lines.h - command lines as a user types them, for the tests of
// the parser: words split at spaces after "orvane", and parsed.
#ifndef ORVANE_TESTS_COMMAND_CLI_COMMAND_LINES_H
#define ORVANE_TESTS_COMMAND_CLI_COMMAND_LINES_H

#include <sstream>
#include <string>
#include <vector>

#include "command/cli/parse_arguments.h"

inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words{"orvane"};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline bool Parse(const std::vector<std::string>& words, Arguments* a, std::string* error) {
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseArguments(static_cast<int>(argv.size()), argv.data(), a, error);
}

inline bool ParseLine(const std::string& line, Arguments* a, std::string* error) {
  return Parse(Words(line), a, error);
}

#endif  // ORVANE_TESTS_COMMAND_CLI_COMMAND_LINES_H
