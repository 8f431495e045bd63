// analyze_command.cpp - analyze's steps: the --stats output checked and the
// image decoded before the analysis, which alone changes the statistics
// file; the line that says what became of it.
#include "command/cli/analyze_command.h"

#include <string>

#include "command/cli/output_plan.h"
#include "command/cli/prepare_host.h"
#include "command/cli/said.h"
#include "command/cli/settings_asked.h"
#include "command/run/analysis.h"
#include "command/run/run_inputs.h"
#include "command/status/status_printer.h"

// Takes one image through the module's analysis and says which of three ends it came to: applied
// instead, no pass run, or analyzed. Each outcome lands in step, and the first that is not done is
// returned at once, so no later step runs. The prefix Prepare fills serves the output check, the
// analysis and the closing lines alike.
Outcome Analyze(const Arguments& a) {
  const std::string& path = a.images[0];
  WinePrefix prefix;
  HostLaunch launch;
  Outcome step = Prepare(a, DialogNeed(a), &prefix, &launch);
  if (!step.done()) return step;
  if (!(step = Said(CheckStatsOutput(a, {path, a.mask}, {}, prefix))).done()) return step;
  Decoded d;
  if (!(step = Said(DecodeWithMask(path, a.mask, ColoursAsked(a), &d))).done()) return step;
  Analysis analysis;
  if (!(step = Said(analysis.Begin(prefix))).done()) return step;
  // Declared after analysis, so on every return the host is destroyed first, while analysis still
  // exists.
  HostProcess host;
  if (!(step = Said(host.Start(launch))).done()) return step;
  SayNotes(path, d.image.notes);
  step = Said(analysis.Run(&host, path, &d, a.dialog, a.mask));
  // Called before step is looked at, so the host is finished after a failed or stopped run too.
  host.Finish();
  if (!step.done()) return step;
  if (!(step = Said(analysis.Keep(a.stats))).done()) return step;
  // This end and the next return Done, so neither counts as a failure.
  if (analysis.otherMode()) {
    Status().Line(
        path + ": applied, as chosen in the dialog; analyze writes no image, so nothing was written");
    return Outcome::Done();
  }
  if (analysis.noPass()) {
    Status().Line(path + ": the module ran no pass, so nothing was analyzed (statistics file: " +
                  prefix.statistics + ", as it was" +
                  (a.stats.empty() ? "" : "; nothing kept in " + a.stats) + ")");
    return Outcome::Done();
  }
  Status().Line(path + ": analyzed; statistics file: " + prefix.statistics +
                (a.stats.empty() ? "" : " (kept in " + a.stats + ")"));
  return Outcome::Done();
}
