// clip_command.h - the clip path of apply and match: a clip is graded as a
// series of its frames, sampled through ffprobe and ffmpeg, and the whole
// clip re-encoded through the series' tables (or a look) into its one
// output. Runs ffprobe and ffmpeg; writes the output and nothing else.
#pragma once

#include <string>
#include <vector>

#include "command/cli/arguments.h"
#include "command/cli/output_plan.h"
#include "command/cli/report_run.h"
#include "command/clip/clip_formats.h"
#include "command/grade/look.h"
#include "command/grade/stand_in.h"
#include "command/status/outcome.h"

// Whether the run's images are a clip (its first, by its extension).
bool HasClip(const std::vector<std::string>& images);

// The clip probed into *info and its frames sampled into the stand-in;
// *frames says how many. A failure is said. partialOk: a clip cut short or
// damaged is graded on the frames it has (--partial-clip).
Outcome SampleClipFrames(const std::string& path, bool partialOk, ClipInfo* info,
                         StandIn* standIn, long long* frames);

// The clip of job through the tables (blended already) into job.output, or
// skipped when --skip-existing finds it; said, and told to the page.
Outcome GradeClip(const Arguments& arguments, const Job& job, const ClipInfo& info,
                  const Look& look, OutputPlan* outputs, RunReport* report);
