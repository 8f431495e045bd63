// counted_batch.h - a planned batch run to its end: its images handed to the
// page, and the count said when there is more than one image or not all
// were done. The batch writes the outputs; this says and counts.
#pragma once

#include "command/cli/arguments.h"
#include "command/cli/output_plan.h"
#include "command/cli/report_run.h"
#include "command/grade/look.h"
#include "command/run/batch_plan.h"
#include "command/status/outcome.h"
#include "command/wine/host_process.h"

// first as for RunBatch. Failed with the count when any image was not done
// (each failure was said with its image); stopped after a stop.
Outcome RunAndCount(const BatchPlan& plan, HostProcess* first, OutputPlan* outputs,
                    RunReport* report);

// Every planned image through look (a series' tables, a saved LUT) on every
// core, with no host, in settings; counted as RunAndCount counts.
Outcome MapAndCount(const Arguments& arguments, const Look& look, const RunSettings& settings,
                    OutputPlan* outputs, RunReport* report);
