// commands.cpp - the sub-command named on the command line, each in a file
// of its own, and the check of the outputs' names and formats that main
// makes before any of them runs.
#include "command/cli/commands.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "command/cli/about_command.h"
#include "command/cli/analyze_command.h"
#include "command/cli/apply_command.h"
#include "command/cli/histogram_command.h"
#include "command/cli/input_kinds.h"
#include "command/cli/match_command.h"
#include "command/cli/output_names.h"
#include "command/cli/parse_arguments.h"
#include "command/cli/said.h"
#include "command/clip/clip_formats.h"
#include "command/image/image_save.h"
#include "command/status/status_printer.h"

std::string OutputFormatProblem(const Arguments& a) {
  auto problem = [](const std::string& out) {
    return IsClipPath(out) ? std::string() : UnwritableFormat(out);
  };
  if (a.command == Command::kHistogram) return problem(a.output);
  if (a.command != Command::kApply && a.command != Command::kMatch) return "";
  std::size_t first = a.command == Command::kMatch ? 1 : 0;
  if (first < a.images.size() && KindOf(a.images[0]) == InputKind::kFolder) {
    return KindProblem(a.images[0], "");  // a folder as match's reference
  }
  if (!a.output.empty()) {
    std::string kind = first < a.images.size() ? KindProblem(a.images[first], a.output) : "";
    return kind.empty() ? problem(a.output) : kind;
  }
  if (!NamesOutputs(a)) return "";
  bool batch = IsBatch(a, a.images.size() - std::min(first, a.images.size()));
  for (std::size_t i = first; i < a.images.size(); ++i) {
    // A batch skips what is no image or clip (a sidecar among shoot/*).
    if (batch && KindOf(a.images[i]) == InputKind::kOther) continue;
    std::string output;
    std::string unnamed = OutputNameFor(a, a.images[i], &output);
    if (!unnamed.empty()) return unnamed;
    std::string kind = KindProblem(a.images[i], output);
    if (!kind.empty()) return kind;
    std::string unwritable = problem(output);
    if (!unwritable.empty()) return unwritable;
  }
  return "";
}

Outcome RunCommand(const Arguments& a) {
  if (a.help) {
    Status().Text(kUsage);
    return Outcome::Done();
  }
  if (a.version) return Version(a);
  switch (a.command) {
    case Command::kAnalyze: return Analyze(a);
    case Command::kApply: return Apply(a);
    case Command::kMatch: return Match(a);
    case Command::kHistogram: return Histogram(a);
    case Command::kAbout: return About(a);
    case Command::kNone: break;
  }
  return Failed("no command given");
}
