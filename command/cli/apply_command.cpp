// apply_command.cpp - apply's steps: the shared sequence and the run's
// share, then the statistics locked (--stats shared when the prefix holds its
// bytes, lent otherwise) for the whole run, then a batch or a series; --look
// takes a path of its own, with no module.
#include "command/cli/apply_command.h"

#include <string>

#include "command/cli/apply_sequence.h"
#include "command/cli/look_command.h"
#include "command/cli/said.h"
#include "command/cli/series_command.h"
#include "command/wine/statistics_store.h"

Outcome Apply(const Arguments& a) {
  if (!a.look.empty()) return ApplyLook(a);
  ApplyRun run;
  Outcome step = PlanApplyRun(a, 0, {a.mask, a.stats}, &run);
  if (!step.done()) return step;
  std::string error;
  if (!a.stats.empty() && !CheckStatisticsFile(a.stats, &error)) return Failed(error);
  if (!TakeShare(a, &run)) return Outcome::Done();
  if (!(step = BeginPage(a, &run)).done()) return step;
  // A batch's targets must not change under it; a file of the user's is put
  // in the prefix's place for the run, which no other run may see.
  StatisticsLock lock;
  LentStatistics lent;
  if (!(step = Said(TakeForApply(a.stats, run.prefix, &lock, &lent))).done()) return step;
  const std::string& targets = a.stats.empty() ? run.prefix.statistics : a.stats;
  run.report.ReferenceStatistics(targets, targets);
  if (!SeriesRun(a, run.images)) {
    return run.report.Finish(ApplyBatch(a, &run, nullptr, nullptr));
  }

  // Wine starts while the series is sampled.
  SeriesSampling series;
  if (!(step = SeriesSettings(a, run.images, &series)).done()) return step;
  HostProcess host;
  if (!(step = Said(host.Start(run.launch))).done()) return step;
  if (!(step = SampleSeriesSource(run.images, &series)).done()) {
    host.Finish();
    return step;
  }
  return GradeSeries(a, &host, &series, &run.outputs, &run.report);
}
