// clip_command.cpp - ffprobe before the samples, ffmpeg's encode timed for
// its line and the page.
#include "command/cli/clip_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "command/cli/said.h"
#include "command/clip/clip_grading.h"
#include "command/status/status_printer.h"

bool HasClip(const std::vector<std::string>& images) {
  return !images.empty() && IsClipPath(images[0]);
}

Outcome SampleClipFrames(const std::string& path, bool partialOk, ClipInfo* info,
                         StandIn* standIn, long long* frames) {
  Outcome probed = ProbeClip(path, partialOk, info);
  if (!probed.done()) return Said(probed);
  return Said(SampleClip(path, *info, partialOk, standIn, frames));
}

Outcome GradeClip(const Arguments& a, const Job& job, const ClipInfo& info,
                  const Look& look, OutputPlan* outputs, RunReport* report) {
  // F_OK asks only whether the path exists, so even an empty file there counts as an output and is
  // skipped.
  if (a.skipExisting && access(job.output.c_str(), F_OK) == 0) {
    Status().Line(job.input + " -> " + job.output + ": skipped (the output exists)");
    report->Clip(job, PageStatus::kSkipped, "the output exists (--skip-existing)", 0, info);
    return Outcome::Done();
  }
  auto started = std::chrono::steady_clock::now();
  outputs->Keep();
  Outcome encoded = EncodeClip(job.input, info, look, a.partialClip, job.output);
  // Taken before the outcome is checked, so the page gets the time of a failed encode as well.
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!encoded.done()) {
    report->Clip(job, PageStatus::kFailed, encoded.failure(), took, info);
    return Said(encoded);
  }
  report->Clip(job, PageStatus::kDone, "", took, info);
  char seconds[32];
  // One decimal: 12.34 seconds reads "12.3 s".
  std::snprintf(seconds, sizeof seconds, "%.1f s", took);
  Status().Line(job.input + " -> " + job.output + ": done (" + seconds + ")");
  return Outcome::Done();
}
