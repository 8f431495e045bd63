// command_line.cpp - sub-commands and options; options may stand anywhere,
// as "--name VALUE" or "--name=VALUE".
#include "host/command_line.h"

#include <cstring>

// Turns argv into a CommandLine in two passes. The first walks the arguments once, filling in
// fields as options and bare words turn up in whatever order; the second runs only after the whole
// line is read, and checks the image count and options against the command. The helpers share the
// loop's index, so an option can consume the argument after it. The error string doubles as the
// verdict of the second pass: empty means accepted.
const char kUsage[] =
    "usage: orvane COMMAND [OPTIONS]\n"
    "\n"
    "  orvane match REFERENCE IMAGE -o OUTPUT [--reference-mask MASK] [--mask MASK]\n"
    "        make IMAGE look like REFERENCE: analyze REFERENCE, then apply to IMAGE\n"
    "  orvane analyze IMAGE [--mask MASK]\n"
    "        store IMAGE's red, green and blue distributions in the statistics file\n"
    "  orvane apply IMAGE... (-o OUTPUT | --out-dir DIR) [--mask MASK] [--all]\n"
    "        reshape each IMAGE to follow the stored distributions (--all: Apply All)\n"
    "  orvane histogram IMAGE... -o PLOT.png\n"
    "        draw the red, green and blue histograms of the images side by side\n"
    "  orvane about\n"
    "        show the filter module's about box\n"
    "\n"
    "options:\n"
    "  --plugin PATH   the filter module (default: Orvane.8bf beside the program)\n"
    "  --dialog        show the module's mode dialog (needs a display)\n"
    "  --help          this text\n"
    "  --version       the program's and the module's versions\n"
    "\n"
    "Images: PNG, JPEG, BMP, TGA in; the output's extension chooses its format (PNG\n"
    "otherwise). Masks: grayscale, the image's size; a byte above 128 is selected.\n";

namespace {

struct Named {
  const char* name;
  Command command;
};

// kNone has no entry, so a successful lookup always moves the command away from kNone; the parser
// relies on this to detect an unknown word.
constexpr Named kCommands[] = {
    {"analyze", Command::kAnalyze},     {"apply", Command::kApply},
    {"match", Command::kMatch},         {"histogram", Command::kHistogram},
    {"about", Command::kAbout},
};

// The option's value: after '=' or the next argument.
bool Value(int argc, char** argv, int* i, const std::string& arg, const std::string& name,
           std::string* value, std::string* error) {
  // With "--mask=a.png" and the name "--mask", index 6 holds '=' and the value starts at 7.
  // Otherwise the next argument is taken as it stands, even if it begins with a dash, and
  // advancing *i keeps the loop from parsing it again.
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    *value = arg.substr(name.size() + 1);
  } else if (*i + 1 < argc) {
    *value = argv[++*i];
  } else {
    *error = name + " needs a value";
    return false;
  }
  // An empty string in CommandLine means the option was not given, so "--out=" must fail here
  // rather than pass for an absent option.
  if (value->empty()) {
    *error = name + " needs a value";
    return false;
  }
  return true;
}

bool Is(const std::string& arg, const char* name) {
  std::size_t n = std::strlen(name);
  // The character after the name must be the end or '=', so "--out-dir" does not match "--out":
  // its character at index 5 is '-'.
  return arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=');
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
  *line = CommandLine{};
  // The final result is whether this string is empty, so text left by the caller would turn a
  // valid line into a failure.
  error->clear();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      line->help = true;
    } else if (arg == "--version") {
      line->version = true;
    } else if (arg == "--dialog") {
      line->dialog = true;
    } else if (arg == "--all") {
      line->applyAll = true;
    } else if (arg == "-o" || Is(arg, "--out")) {
      ok = Value(argc, argv, &i, arg, arg == "-o" ? "-o" : "--out", &line->output, error);
    } else if (Is(arg, "--out-dir")) {
      ok = Value(argc, argv, &i, arg, "--out-dir", &line->outDir, error);
    } else if (Is(arg, "--mask")) {
      ok = Value(argc, argv, &i, arg, "--mask", &line->mask, error);
    } else if (Is(arg, "--reference-mask")) {
      ok = Value(argc, argv, &i, arg, "--reference-mask", &line->referenceMask, error);
    } else if (Is(arg, "--plugin")) {
      ok = Value(argc, argv, &i, arg, "--plugin", &line->plugin, error);
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg;
      // A lone "-" does not end here: it counts as a bare word.
      return false;
    } else if (line->command == Command::kNone) {
      // The first bare word must name the command; later ones are images, kept in order.
      for (const Named& n : kCommands) {
        if (arg == n.name) line->command = n.command;
      }
      if (line->command == Command::kNone) {
        *error = "unknown command " + arg + " (analyze, apply, match, histogram, about)";
        return false;
      }
    } else {
      line->images.push_back(arg);
    }
    if (!ok) return false;
  }
  // Neither needs a command, so the checks below are skipped, but a bad argument anywhere in the
  // loop has already failed.
  if (line->help || line->version) return true;

  std::size_t n = line->images.size();
  switch (line->command) {
    case Command::kNone:
      *error = "no command given (analyze, apply, match, histogram, about)";
      return false;
    case Command::kAnalyze:
      if (n != 1) *error = "analyze takes one image";
      break;
    case Command::kApply:
      // The equality of the two empty() results holds when both or neither are given. Two images
      // with only -o pass that test and fail the next.
      if (n == 0) {
        *error = "apply needs at least one image";
      } else if (line->output.empty() == line->outDir.empty()) {
        *error = "apply needs either -o OUTPUT or --out-dir DIR";
      } else if (n > 1 && !line->output.empty()) {
        *error = "apply with several images needs --out-dir DIR, not -o";
      }
      break;
    case Command::kMatch:
      if (n != 2) {
        *error = "match takes a reference and an image";
      } else if (line->output.empty()) {
        *error = "match needs -o OUTPUT";
      }
      break;
    case Command::kHistogram:
      if (n == 0) {
        *error = "histogram needs at least one image";
      } else if (line->output.empty()) {
        *error = "histogram needs -o PLOT.png";
      }
      break;
    case Command::kAbout:
      if (n != 0) *error = "about takes no image";
      break;
  }
  // This and the next check run for every command and overwrite an earlier message, so one line is
  // reported: the last.
  if (!line->referenceMask.empty() && line->command != Command::kMatch) {
    *error = "--reference-mask belongs to match";
  }
  if (line->applyAll && line->command != Command::kApply && line->command != Command::kMatch) {
    *error = "--all belongs to apply and match";
  }
  return error->empty();
}
