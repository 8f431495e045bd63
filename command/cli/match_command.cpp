// match_command.cpp - match's steps: the shared sequence and the --stats
// check, everything decoded before the analysis's new statistics file is
// kept (the images while the module pauses), then a batch or a series. A
// damaged image among others fails alone in the batch, as in apply's; when
// none can be read, nothing is kept.
#include "command/cli/match_command.h"

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "command/cli/apply_sequence.h"
#include "command/cli/said.h"
#include "command/cli/series_command.h"
#include "command/cli/settings_asked.h"
#include "command/run/analysis.h"
#include "command/status/status_printer.h"

Outcome Match(const Arguments& a) {
  const std::string& reference = a.images[0];
  ApplyRun run;
  Outcome step = PlanApplyRun(a, 1, {reference, a.mask, a.referenceMask}, &run);
  if (!step.done()) return step;
  const std::vector<std::string>& images = run.images;
  std::vector<std::string> readOnly = run.readOnly;
  readOnly.insert(readOnly.end(), images.begin(), images.end());
  step = Said(CheckStatsOutput(a, readOnly, run.outputs.jobs(), run.prefix));
  if (!step.done()) return step;
  if (!TakeShare(a, &run)) return Outcome::Done();
  if (!(step = BeginPage(a, &run)).done()) return step;

  // Wine starts while the files are decoded; it touches no statistics.
  HostProcess host;
  if (!(step = Said(host.Start(run.launch))).done()) return step;
  // The statistics file is replaced by the analysis: the reference, its mask
  // and the images are decoded before the new one is kept, so a damaged
  // reference or mask, or images none of which can be read, fail with nothing
  // changed.
  Decoded ref;
  step = Said(DecodeWithMask(reference, a.referenceMask, ColoursAsked(a), &ref));
  if (!step.done()) return step;
  SeriesSampling series;
  FirstRound round;
  std::vector<Outcome> damaged;
  // The images are checked on the cores while the module pauses over the
  // reference, which needs none of them; the first round's are kept for the
  // batch, so those are decoded once. A series' samples are taken the same
  // way, so its sampling decode costs no time of its own. Declared after
  // series and round, which it fills: a return before its end waits for it.
  std::future<Outcome> checking;
  bool isSeries = SeriesRun(a, images);
  if (isSeries) {
    if (!(step = SeriesSettings(a, images, &series)).done()) return step;
    checking = std::async(std::launch::async,
                          [&images, &series] { return SampleSeriesSource(images, &series); });
  } else {
    round.workers = BatchWorkers(a, run.outputs.jobs());
    checking = std::async(std::launch::async, [&images, &a, &round, &damaged] {
      Outcome o = CheckDecodes(images, a.mask, ColoursAsked(a),
                               static_cast<std::size_t>(round.workers), &round.images, &damaged);
      // A damaged image fails alone in its turn, named in its line; only
      // when none can be read is there nothing to analyze for.
      if (!o.done() || damaged.empty() || damaged.size() < images.size()) return o;
      for (std::size_t i = 0; i + 1 < damaged.size(); ++i) Status().Report(damaged[i]);
      return damaged.back();
    });
  }
  // Before the analysis takes its pixels.
  run.report.ReferenceImage(reference, ref.image, ref.mask, a.referenceMask);
  Analysis analysis;
  if (!(step = Said(analysis.Begin(run.prefix))).done()) return step;
  // The sampling says its own failures; the check's are said here.
  auto checked = [&checking, isSeries] {
    Outcome o = checking.get();
    return isSeries ? o : Said(o);
  };
  // An image that failed its check already spares the module's run.
  if (checking.valid() && checking.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    if (!(step = checked()).done()) return step;
  }
  SayNotes(reference, ref.image.notes);
  Status().Line("analyzing " + reference + " ...");
  if (!(step = Said(analysis.Run(&host, reference, &ref, a.dialog, a.referenceMask))).done()) {
    return step;
  }
  // Not kept yet: a damaged image gives the statistics file back as it was.
  if (checking.valid() && !(step = checked()).done()) return step;
  if (!(step = Said(analysis.Keep(a.stats))).done()) return step;
  if (analysis.otherMode()) {
    return Failed(reference +
                  ": applied, as chosen in the dialog, instead of analyzed; nothing written");
  }
  if (analysis.noPass()) {
    Status().Line(reference + ": the module ran no pass, so nothing was analyzed; the images " +
                  "are applied with the statistics file as it was" +
                  (a.stats.empty() ? "" : " (nothing kept in " + a.stats + ")"));
  }
  ref = Decoded{};
  if (isSeries) return GradeSeries(a, &host, &series, &run.outputs, &run.report);
  step = ApplyBatch(a, &run, &host, &round);
  host.Finish();
  if (step.done() && images.size() == 1 && !analysis.noPass()) {
    Status().Line(images[0] + " now follows the colours of " + reference + ": " +
                  run.outputs.jobs()[0].output);
  }
  return run.report.Finish(step);
}
