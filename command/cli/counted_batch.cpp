// counted_batch.cpp - the batch, then its count line.
#include "command/cli/counted_batch.h"

#include <string>
#include <vector>

#include "command/run/batch.h"
#include "command/run/batch_status.h"
#include "command/run/job_count.h"
#include "command/status/status_printer.h"

// MapAndCount only fills a BatchPlan from the arguments and hands it on with no host; RunAndCount
// runs it, gives the report its images and turns the counts into the outcome.
Outcome RunAndCount(const BatchPlan& plan, HostProcess* first, OutputPlan* outputs,
                    RunReport* report) {
  outputs->Keep();
  std::vector<BatchImage> each;
  BatchCounts counts = RunBatch(plan, first, report->wanted() ? &each : nullptr);
  report->Images(plan.jobs, each);
  std::string count = CountLine(plan, counts);
  if (plan.jobs.size() > 1 || counts.stopped || counts.notDone > 0) Status().Line(count);
  // Tested before the failures, so a stopped batch in which images also failed still comes back as
  // stopped.
  if (counts.stopped) return Outcome::Stopped();
  // Each failure was said with its image.
  return counts.failed == 0 && counts.notDone == 0 ? Outcome::Done() : Outcome::Failed(count);
}

Outcome MapAndCount(const Arguments& a, const Look& look, const RunSettings& settings,
                    OutputPlan* outputs, RunReport* report) {
  BatchPlan plan;
  plan.jobs = outputs->jobs();
  plan.settings = settings;
  plan.skipExisting = a.skipExisting;
  // A pointer, not a copy: the caller's look must last until the batch has ended.
  plan.look = &look;
  plan.settings.reviewFolder = report->folder();
  plan.workers = a.jobs > 0 ? a.jobs : DefaultMappingJobs(plan.jobs);
  return RunAndCount(plan, nullptr, outputs, report);
}
