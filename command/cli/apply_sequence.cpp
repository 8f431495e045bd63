// apply_sequence.cpp - the steps apply and match share, written once.
#include "command/cli/apply_sequence.h"

#include <cstdint>
#include <utility>

#include "command/cli/command_version.h"
#include "command/cli/counted_batch.h"
#include "command/cli/image_list.h"
#include "command/cli/input_kinds.h"
#include "command/cli/prepare_host.h"
#include "command/cli/said.h"
#include "command/cli/settings_asked.h"
#include "command/run/job_count.h"
#include "command/status/status_printer.h"

Outcome PlanApplyRun(const Arguments& a, std::size_t skip, std::vector<std::string> readOnly,
                     ApplyRun* run) {
  Outcome step = Prepare(a, DialogNeed(a), &run->prefix, &run->launch);
  if (!step.done()) return step;
  if (!(step = Said(GatherImages(a, skip, &run->images))).done()) return step;
  std::string kinds = CheckInputKinds(a, &run->images);
  if (!kinds.empty()) return Said(Outcome::Failed(kinds));
  run->readOnly = std::move(readOnly);
  run->readOnly.push_back(a.from == "-" ? "" : a.from);
  return Said(run->outputs.Plan(a, run->images, run->readOnly, run->prefix));
}

bool TakeShare(const Arguments& a, ApplyRun* run) {
  if (a.shardCount == 0) return true;
  const auto index = static_cast<std::size_t>(a.shardIndex);
  const auto count = static_cast<std::size_t>(a.shardCount);
  const std::size_t whole = run->images.size();
  std::vector<std::string> share;
  for (std::size_t i = index; i < whole; i += count) share.push_back(run->images[i]);
  run->images = std::move(share);
  run->outputs.KeepShare(index, count);
  if (!run->images.empty()) return true;
  // More tasks than images: this one has nothing to do, which is no failure.
  Status().Line("shard " + std::to_string(a.shardIndex) + "/" + std::to_string(a.shardCount) +
                ": no image of the " + std::to_string(whole) +
                " falls to this share; nothing to do");
  return false;
}

Outcome BeginPage(const Arguments& a, ApplyRun* run) {
  // Begin said what was wrong.
  if (!run->report.Begin(a, run->outputs.jobs(), kVersion)) return Outcome::Failed("the report");
  return Outcome::Done();
}

int BatchWorkers(const Arguments& a, const std::vector<Job>& jobs) {
  // One dialog at a time.
  if (a.dialog) return 1;
  return a.jobs > 0 ? a.jobs : DefaultJobs(jobs, ThisMachine());
}

Outcome ApplyBatch(const Arguments& a, ApplyRun* run, HostProcess* first, FirstRound* round) {
  std::vector<std::uint8_t> mask;
  BatchPlan plan;
  plan.jobs = run->outputs.jobs();
  // The mask is decoded at the size of the batch's first image.
  const std::string firstImage = plan.jobs.empty() ? std::string() : plan.jobs[0].input;
  Outcome step = SettingsAsked(a, firstImage, a.dialog, &mask, &plan.settings);
  if (!step.done()) return step;
  plan.skipExisting = a.skipExisting;
  if (round != nullptr) plan.decoded = &round->images;
  // Silent runs need no display; a dialog does (and runs one worker).
  plan.launch = a.dialog ? run->launch : WithoutDisplay(run->launch);
  plan.settings.reviewFolder = run->report.folder();
  plan.workers = round != nullptr ? round->workers : BatchWorkers(a, plan.jobs);
  return RunAndCount(plan, first, &run->outputs, &run->report);
}
