// series_command.h - the series path of apply and match (--series, --cube,
// or a clip): the settings and the samples gathered before the module's one
// run, the tables found in that run, then the LUT and every image (or the
// clip) mapped through them. Writes the outputs, the --cube file and the
// page's record; the host it is given is finished after its run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/cli/arguments.h"
#include "command/cli/output_plan.h"
#include "command/cli/report_run.h"
#include "command/clip/clip_formats.h"
#include "command/grade/stand_in.h"
#include "command/run/image_run.h"
#include "command/status/outcome.h"
#include "command/wine/host_process.h"

// Whether the images are graded as one series.
bool SeriesRun(const Arguments& arguments, const std::vector<std::string>& images);

// A series from its settings to the module's run: where its samples came
// from (images, or the frames of one clip) and the stand-in they fill.
// settings.mask points at mask, so it stays where it was made.
struct SeriesSampling {
  SeriesSampling() = default;
  SeriesSampling(const SeriesSampling&) = delete;
  SeriesSampling& operator=(const SeriesSampling&) = delete;

  std::vector<std::uint8_t> mask;
  RunSettings settings;
  StandIn standIn;
  bool clip = false;
  ClipInfo clipInfo;
  long long clipFrames = 0;
  bool partialClip = false;  // --partial-clip
};

// The series' settings as asked, its mask at the first image's size. A
// failure is said, as for the two below.
Outcome SeriesSettings(const Arguments& arguments, const std::vector<std::string>& images,
                       SeriesSampling* series);

// The stand-in filled from the images (after SeriesSettings), or from the
// frames of the clip.
Outcome SampleSeriesSource(const std::vector<std::string>& images, SeriesSampling* series);

// The module's one run on the stand-in, in the host already started, which
// is finished after it; then the tables blended by --strength, the LUT, the
// outputs, and the page finished with the outcome.
Outcome GradeSeries(const Arguments& arguments, HostProcess* host, SeriesSampling* series,
                    OutputPlan* outputs, RunReport* report);
