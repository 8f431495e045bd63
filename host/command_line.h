// command_line.h - the orvane command's arguments, parsed and checked.
#pragma once

#include <string>
#include <vector>

enum class Command { kNone, kAnalyze, kApply, kMatch, kHistogram, kAbout };

struct CommandLine {
  Command command = Command::kNone;
  std::vector<std::string> images;  // match: reference first, then the image
  std::string output;               // -o
  std::string outDir;               // --out-dir
  std::string mask;                 // --mask
  std::string referenceMask;        // --reference-mask
  std::string plugin;               // --plugin; empty: Orvane.8bf beside the program
  bool applyAll = false;            // --all
  bool dialog = false;              // --dialog
  bool help = false;
  bool version = false;
};

// Parses argv; false with one line in *error for arguments that do not fit
// the command.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

extern const char kUsage[];
