// apply_sequence.h - the steps apply and match take alike, in their order:
// the module prepared, the images gathered, their outputs planned and
// checked, the page begun; and at the end one batch through the module (a
// series takes series_command.h instead). Makes the --out-dir folders and
// the page's hidden folder; the batch writes the outputs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command/cli/arguments.h"
#include "command/cli/output_plan.h"
#include "command/cli/report_run.h"
#include "command/run/run_inputs.h"
#include "command/status/outcome.h"
#include "command/wine/host_process.h"
#include "command/wine/wine_prefix.h"

// One run of apply or match, from its preparation to its page.
struct ApplyRun {
  WinePrefix prefix;
  HostLaunch launch;
  std::vector<std::string> images;
  // Every other file the run reads: those it was planned against.
  std::vector<std::string> readOnly;
  OutputPlan outputs;
  RunReport report;
};

// Prepared, the images gathered (the command line's after the first skip,
// then --from's), and their outputs planned against readOnly, the other
// files the run reads, with --from's list after them. A failure is said.
Outcome PlanApplyRun(const Arguments& arguments, std::size_t skip,
                     std::vector<std::string> readOnly, ApplyRun* run);

// With --shard I/N, the run's images and outputs become its share, the
// ones at I, I+N, ...: called once every check has seen the whole list.
// False when the share holds no image, which is said in one line: the run is
// done then. True (and nothing changed) without --shard.
bool TakeShare(const Arguments& arguments, ApplyRun* run);

// The page begun over the planned outputs (without --report, nothing).
Outcome BeginPage(const Arguments& arguments, ApplyRun* run);

// How many hosts the batch of jobs runs at once: --jobs, one with a dialog,
// or what fits this machine.
int BatchWorkers(const Arguments& arguments, const std::vector<Job>& jobs);

// The batch's first round decoded before it (match's check): the workers it
// was sized for, and the images by their place.
struct FirstRound {
  int workers = 1;
  std::vector<DecodedImage> images;
};

// Every image through the module's Apply on a pool of hosts; first: a host
// already started, and round: the workers and images decoded already, or
// nullptr. The page is left to finish.
Outcome ApplyBatch(const Arguments& arguments, ApplyRun* run, HostProcess* first,
                   FirstRound* round);
