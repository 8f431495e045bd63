// series_command.cpp - the series' one run and its mapping; the clip's own
// steps are clip_command's.
#include "command/cli/series_command.h"

#include "command/cli/clip_command.h"
#include "command/cli/counted_batch.h"
#include "command/cli/said.h"
#include "command/cli/settings_asked.h"
#include "command/grade/cube_lut.h"
#include "command/grade/look.h"
#include "command/grade/strength.h"
#include "command/run/series.h"
#include "command/status/status_printer.h"

namespace {

// The module's one run for the series.
Outcome FindSeriesTables(HostProcess* host, SeriesSampling* series, LevelTables* tables) {
  std::size_t images = series->standIn.images;
  SampleGrid grid = series->standIn.grid;
  std::string noun = series->clip ? "frame" : "image";
  Status().Line("finding one set of tables for " + std::to_string(images) + " " + noun +
                (images == 1 ? "" : "s") + (series->clip ? " spread over the clip" : "") + " (" +
                std::to_string(grid.width) + " x " + std::to_string(grid.height) +
                " samples of each) ...");
  RunResult r = FindTables(host, &series->standIn, series->settings, tables);
  switch (r.status) {
    case RunStatus::kStopped: return Outcome::Stopped();
    case RunStatus::kDone: return Outcome::Done();
    case RunStatus::kFailed: return Failed("the series' tables: " + r.failure);
    case RunStatus::kHostBroken:
    case RunStatus::kOtherMode: break;
  }
  return Said(Outcome::Failed(r.failure, r.hostSaid));
}

// After the tables: the LUT, then every image through them on every core,
// or the clip through ffmpeg.
Outcome MapSeries(const Arguments& a, const LevelTables& found, const SeriesSampling& series,
                  OutputPlan* outputs, RunReport* report) {
  LevelTables tables = BlendTables(found, a.strength);
  report->Series(tables);
  std::string error;
  if (!a.cube.empty()) {
    if (!WriteCubeFile(a.cube, tables, "orvane", &error, static_cast<unsigned>(a.cubeSize))) {
      return Failed(error);
    }
    Status().Line("the tables as a LUT: " + a.cube);
  }
  if (outputs->jobs().empty()) return Outcome::Done();
  if (series.clip) {
    // --keep looks at all three planes at once: ffmpeg takes it as a 3D LUT.
    const Look look = a.keep == Keep::kNothing ? TablesLook(tables)
                                               : KeptLook(TablesLook(found), a.keep, a.strength);
    return GradeClip(a, outputs->jobs()[0], series.clipInfo, look, outputs, report);
  }
  // Blended pixel by pixel, after --keep, as a look's are: the same bytes
  // as the blended tables for a plain series.
  return MapAndCount(a, TablesLook(found), series.settings, outputs, report);
}

}  // namespace

bool SeriesRun(const Arguments& a, const std::vector<std::string>& images) {
  return a.series || !a.cube.empty() || HasClip(images);
}

Outcome SeriesSettings(const Arguments& a, const std::vector<std::string>& images,
                       SeriesSampling* series) {
  series->partialClip = a.partialClip;
  // The one run shows no dialog.
  return SettingsAsked(a, images[0], false, &series->mask, &series->settings);
}

Outcome SampleSeriesSource(const std::vector<std::string>& images, SeriesSampling* series) {
  series->clip = HasClip(images);
  if (!series->clip) return Said(SampleSeries(images, series->settings, &series->standIn));
  return SampleClipFrames(images[0], series->partialClip, &series->clipInfo, &series->standIn,
                          &series->clipFrames);
}

Outcome GradeSeries(const Arguments& a, HostProcess* host, SeriesSampling* series,
                    OutputPlan* outputs, RunReport* report) {
  LevelTables tables;
  Outcome step = FindSeriesTables(host, series, &tables);
  host->Finish();
  if (!step.done()) return step;
  return report->Finish(MapSeries(a, tables, *series, outputs, report));
}
