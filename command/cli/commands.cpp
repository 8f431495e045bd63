// commands.cpp - each sub-command as the order of its steps: the checks that
// need no host, the lock on the prefix's statistics, the host, the runs, the
// words at the end. Each step returns its outcome; a failure is said where
// it is met, and the outcome goes up to main, which makes the exit status.
#include "command/cli/commands.h"
#include "command/cli/parse_arguments.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/run/analysis.h"
#include "command/run/batch.h"
#include "command/run/batch_status.h"
#include "command/clip/clip_grading.h"
#include "command/image/colour_space.h"
#include "command/grade/cube_lut.h"
#include "command/report/histogram_plot.h"
#include "command/image/image_files.h"
#include "command/cli/image_list.h"
#include "command/run/image_run.h"
#include "command/image/image_save.h"
#include "command/run/job_count.h"
#include "command/os/output_files.h"
#include "command/cli/output_names.h"
#include "command/cli/output_plan.h"
#include "command/os/paths.h"
#include "command/cli/report_run.h"
#include "command/run/run_inputs.h"
#include "command/run/series.h"
#include "command/wine/statistics_store.h"
#include "command/status/status_printer.h"
#include "command/grade/strength.h"
#include "command/wine/wine_names.h"
#include "command/wine/wine_prefix.h"
#include "contract/recorded_settings.h"

namespace {

constexpr const char kVersion[] = "orvane 1.1";

// A failure said (with what a dead host wrote), and passed on; any other
// outcome passes on as it is.
Outcome Said(Outcome outcome) {
  Status().Report(outcome);
  return outcome;
}

Outcome Failed(const std::string& message) { return Said(Outcome::Failed(message)); }

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

std::string HostProgram(const Arguments& a) {
  return a.host.empty() ? CommandFolder() + "/orvane-host.exe" : a.host;
}

// A Windows module starts with the "MZ" of its DOS header; anything else
// would only reach Wine to come back as "Module not found".
bool LooksLikeWindowsModule(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;  // the host says why it cannot be read
  char head[2] = {0, 0};
  ssize_t got = read(fd, head, sizeof head);
  close(fd);
  return got == 2 && head[0] == 'M' && head[1] == 'Z';
}

// What every command that runs the module needs first: the prefix, and the
// host and module files where they are said to be. needsDisplay names what
// wants a window (--dialog, about), or is empty.
Outcome Prepare(const Arguments& a, const std::string& needsDisplay, WinePrefix* prefix,
                HostLaunch* launch) {
  std::string error;
  std::string host = HostProgram(a);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Failed("cannot find the host program " + host +
                  (a.host.empty() ? " (scripts/build.sh builds it)" : ""));
  }
  if (!a.plugin.empty()) {
    bool found = stat(a.plugin.c_str(), &st) == 0;
    if (!found || !S_ISREG(st.st_mode)) {
      return Failed("cannot load the filter module " + a.plugin + ": " +
                    (!found                ? std::string(std::strerror(errno))
                     : S_ISDIR(st.st_mode) ? std::string("it is a folder")
                                           : std::string("it is not a regular file")));
    }
  }
  // The host would name its default module in Windows' words.
  if (a.plugin.empty()) {
    std::string beside = FolderOf(host) + "/Orvane.8bf";
    if (stat(beside.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return Failed("cannot load the filter module " + beside +
                    ": no such file (the host program takes the one beside it; --plugin PATH "
                    "names another)");
    }
  }
  if (!a.plugin.empty() && !LooksLikeWindowsModule(a.plugin)) {
    return Failed("cannot load the filter module " + a.plugin +
                  ": it is not a Windows module (a filter is a DLL, such as Orvane.8bf)");
  }
  if (!needsDisplay.empty() && !HaveDisplay()) {
    return Failed(needsDisplay + " needs a display, and there is none");
  }
  if (!ResolveWinePrefix(prefix, &error) || !EnsureWinePrefix(*prefix, &error)) {
    return Failed(error);
  }
  std::string hostToRun, moduleToLoad;
  if (!WineNamesFor(AbsolutePath(host), a.plugin.empty() ? "" : AbsolutePath(a.plugin),
                    &hostToRun, &moduleToLoad, &error)) {
    return Failed(error);
  }
  // The host names its default module from its own folder.
  ShowModuleAs(moduleToLoad.empty() ? FolderOf(hostToRun) + "/Orvane.8bf" : moduleToLoad,
               a.plugin.empty() ? FolderOf(host) + "/Orvane.8bf" : a.plugin);
  *launch = HostLaunchFor(*prefix, hostToRun, moduleToLoad);
  return Outcome::Done();
}

std::string DialogNeed(const Arguments& a) { return a.dialog ? "--dialog" : ""; }

ColourValues ColoursAsked(const Arguments& a) {
  return a.rawValues ? ColourValues::kRaw : ColourValues::kInSrgb;
}

void SayNotes(const std::string& path, const std::vector<std::string>& notes) {
  for (const std::string& n : notes) Status().Note(path, n);
}

Outcome Analyze(const Arguments& a) {
  const std::string& path = a.images[0];
  WinePrefix prefix;
  HostLaunch launch;
  Outcome step = Prepare(a, DialogNeed(a), &prefix, &launch);
  if (!step.done()) return step;
  if (!(step = Said(CheckStatsOutput(a, {path, a.mask}, {}, prefix))).done()) return step;
  Decoded d;
  if (!(step = Said(DecodeWithMask(path, a.mask, ColoursAsked(a), &d))).done()) return step;
  Analysis analysis;
  if (!(step = Said(analysis.Begin(prefix))).done()) return step;
  HostProcess host;
  if (!(step = Said(host.Start(launch))).done()) return step;
  SayNotes(path, d.image.notes);
  step = Said(analysis.Run(&host, path, &d, a.dialog, a.mask));
  host.Finish();
  if (!step.done()) return step;
  if (!(step = Said(analysis.Keep(a.stats))).done()) return step;
  if (analysis.otherMode()) {
    Status().Line(
        path + ": applied, as chosen in the dialog; analyze writes no image, so nothing was written");
    return Outcome::Done();
  }
  if (analysis.noPass()) {
    Status().Line(path + ": the module ran no pass, so nothing was analyzed (statistics file: " +
                  prefix.statistics + ", as it was" +
                  (a.stats.empty() ? "" : "; nothing kept in " + a.stats) + ")");
    return Outcome::Done();
  }
  Status().Line(path + ": analyzed; statistics file: " + prefix.statistics +
                (a.stats.empty() ? "" : " (kept in " + a.stats + ")"));
  return Outcome::Done();
}

// The planned batch, its images handed to the report, and the count said
// when there is more than one image or not all were done.
Outcome RunAndCount(const BatchPlan& plan, HostProcess* first, OutputPlan* outputs,
                    RunReport* report) {
  outputs->Keep();
  std::vector<BatchImage> each;
  BatchCounts counts = RunBatch(plan, first, report->wanted() ? &each : nullptr);
  report->Images(plan.jobs, each);
  std::string count = CountLine(plan, counts);
  if (plan.jobs.size() > 1 || counts.stopped || counts.notDone > 0) Status().Line(count);
  if (counts.stopped) return Outcome::Stopped();
  // Each failure was said with its image.
  return counts.failed == 0 && counts.notDone == 0 ? Outcome::Done() : Outcome::Failed(count);
}

// apply, and the apply half of match (after its analysis, in the same lock).
// The mask is decoded at the size of the batch's first image.
Outcome ApplyBatch(const Arguments& a, const HostLaunch& launch, OutputPlan* outputs,
                   HostProcess* first, Decoded* predecoded, StopRequested stop,
                   RunReport* report) {
  std::uint32_t mode = a.applyAll ? kModeApplyAll : kModeApply;
  std::vector<std::uint8_t> mask;
  std::uint32_t width = 0, height = 0;
  if (!a.mask.empty()) {
    Outcome step = ProbeImage(outputs->jobs()[0].input, &width, &height);
    if (step.done()) step = LoadMask(a.mask, width, height, &mask);
    if (!step.done()) return Said(step);
  }
  BatchPlan plan;
  plan.jobs = outputs->jobs();
  plan.settings = SettingsFor(mode, a.dialog, a.mask, mask, width, height);
  plan.settings.strength = a.strength;
  plan.settings.save = SaveChoices{a.quality, a.lossless};
  plan.settings.colours = ColoursAsked(a);
  plan.skipExisting = a.skipExisting;
  if (predecoded != nullptr) plan.firstDecoded = &predecoded->image;
  // Silent runs need no display; a dialog does (and runs one worker).
  plan.launch = a.dialog ? launch : WithoutDisplay(launch);
  plan.stopRequested = stop;
  plan.settings.reviewFolder = report->folder();
  // One dialog at a time.
  plan.workers =
      a.dialog ? 1 : (a.jobs > 0 ? a.jobs : DefaultJobs(plan.jobs, ThisMachine(), stop));
  return RunAndCount(plan, first, outputs, report);
}

// A clip is graded as a series of its frames.
bool HasClip(const std::vector<std::string>& images) {
  return !images.empty() && IsClipPath(images[0]);
}

bool SeriesRun(const Arguments& a, const std::vector<std::string>& images) {
  return a.series || !a.cube.empty() || HasClip(images);
}

// Where a series' samples came from: images, or the frames of one clip.
struct SeriesSource {
  bool clip = false;
  ClipInfo info;
  long long frames = 0;
};

// The stand-in filled from the images, or from the frames of the clip.
Outcome SampleSource(const std::vector<std::string>& images, const RunSettings& settings,
                     StandIn* standIn, SeriesSource* source) {
  source->clip = HasClip(images);
  if (!source->clip) return Said(SampleSeries(images, settings, standIn));
  Outcome probed = ProbeClip(images[0], &source->info);
  if (!probed.done()) return Said(probed);
  return Said(SampleClip(images[0], source->info, standIn, &source->frames));
}

// The settings of a series, with its mask decoded at the first image's size.
Outcome SeriesMask(const Arguments& a, const std::string& first, std::vector<std::uint8_t>* mask,
                   RunSettings* settings) {
  settings->mode = a.applyAll ? kModeApplyAll : kModeApply;
  settings->strength = a.strength;
  settings->save = SaveChoices{a.quality, a.lossless};
  settings->colours = ColoursAsked(a);
  if (a.mask.empty()) return Outcome::Done();
  std::uint32_t width = 0, height = 0;
  Outcome step = ProbeImage(first, &width, &height);
  if (step.done()) step = LoadMask(a.mask, width, height, mask);
  if (!step.done()) return Said(step);
  *settings = SettingsFor(settings->mode, false, a.mask, *mask, width, height);
  settings->strength = a.strength;
  settings->save = SaveChoices{a.quality, a.lossless};
  settings->colours = ColoursAsked(a);
  return Outcome::Done();
}

// The module's one run for the series, on a host already started.
Outcome FindSeriesTables(HostProcess* host, StandIn* standIn, const RunSettings& settings,
                         const SeriesSource& source, LevelTables* tables) {
  std::size_t images = standIn->images;
  SampleGrid grid = standIn->grid;
  std::string noun = source.clip ? "frame" : "image";
  Status().Line("finding one set of tables for " + std::to_string(images) + " " + noun +
                (images == 1 ? "" : "s") + (source.clip ? " spread over the clip" : "") + " (" +
                std::to_string(grid.width) + " x " + std::to_string(grid.height) +
                " samples of each) ...");
  RunResult r = FindTables(host, standIn, settings, tables);
  switch (r.status) {
    case RunStatus::kStopped: return Outcome::Stopped();
    case RunStatus::kDone: return Outcome::Done();
    case RunStatus::kFailed: return Failed("the series' tables: " + r.failure);
    case RunStatus::kHostBroken:
    case RunStatus::kOtherMode: break;
  }
  return Said(Outcome::Failed(r.failure, r.hostSaid));
}

// After the tables: the LUT, then every image through them on every core.
Outcome MapSeries(const Arguments& a, const LevelTables& found, const RunSettings& settings,
                  const SeriesSource& source, OutputPlan* outputs, StopRequested stop,
                  RunReport* report) {
  LevelTables tables = BlendTables(found, a.strength);
  report->Series(tables);
  std::string error;
  if (!a.cube.empty()) {
    if (!WriteCubeFile(a.cube, tables, "orvane", &error)) return Failed(error);
    Status().Line("the tables as a LUT: " + a.cube);
  }
  if (outputs->jobs().empty()) return Outcome::Done();
  if (source.clip) {
    const Job& job = outputs->jobs()[0];
    if (a.skipExisting && access(job.output.c_str(), F_OK) == 0) {
      Status().Line(job.input + " -> " + job.output + ": skipped (the output exists)");
      report->Clip(job, PageStatus::kSkipped, "the output exists (--skip-existing)", 0,
                   source.info);
      return Outcome::Done();
    }
    auto started = std::chrono::steady_clock::now();
    outputs->Keep();
    Outcome encoded = EncodeClip(job.input, source.info, tables, job.output);
    double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!encoded.done()) {
      report->Clip(job, PageStatus::kFailed, encoded.failure(), took, source.info);
      return Said(encoded);
    }
    report->Clip(job, PageStatus::kDone, "", took, source.info);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", took);
    Status().Line(job.input + " -> " + job.output + ": done (" + seconds + ")");
    return Outcome::Done();
  }
  BatchPlan plan;
  plan.jobs = outputs->jobs();
  plan.settings = settings;
  plan.skipExisting = a.skipExisting;
  plan.tables = &tables;
  plan.stopRequested = stop;
  plan.settings.reviewFolder = report->folder();
  plan.workers = a.jobs > 0 ? a.jobs : DefaultMappingJobs(plan.jobs, stop);
  return RunAndCount(plan, nullptr, outputs, report);
}

Outcome Apply(const Arguments& a, StopRequested stop) {
  WinePrefix prefix;
  HostLaunch launch;
  Outcome step = Prepare(a, DialogNeed(a), &prefix, &launch);
  if (!step.done()) return step;
  std::vector<std::string> images;
  if (!(step = Said(GatherImages(a, 0, &images))).done()) return step;
  OutputPlan outputs;
  step = outputs.Plan(a, images, {a.mask, a.stats, a.from == "-" ? "" : a.from}, prefix, stop);
  if (!Said(step).done()) return step;
  RunReport report;
  if (!report.Begin(a, outputs.jobs(), kVersion)) return Outcome::Failed("the report");
  std::string error;
  if (!a.stats.empty() && !CheckStatisticsFile(a.stats, &error)) return Failed(error);
  // A batch's targets must not change under it; a file of the user's is put
  // in the prefix's place for the run, which no other run may see.
  StatisticsLock lock;
  if (!(step = Said(lock.Take(prefix, !a.stats.empty()))).done()) return step;
  LentStatistics lent;
  if (!a.stats.empty() && !lent.Lend(a.stats, prefix, &error)) return Failed(error);
  const std::string& targets = a.stats.empty() ? prefix.statistics : a.stats;
  report.ReferenceStatistics(targets, targets);
  if (!SeriesRun(a, images)) {
    return report.Finish(ApplyBatch(a, launch, &outputs, nullptr, nullptr, stop, &report));
  }

  // Wine starts while the series is sampled.
  std::vector<std::uint8_t> mask;
  RunSettings settings;
  if (!(step = SeriesMask(a, images[0], &mask, &settings)).done()) return step;
  HostProcess host;
  if (!(step = Said(host.Start(launch))).done()) return step;
  StandIn standIn;
  SeriesSource source;
  LevelTables tables;
  step = SampleSource(images, settings, &standIn, &source);
  if (step.done()) step = FindSeriesTables(&host, &standIn, settings, source, &tables);
  host.Finish();
  if (!step.done()) return step;
  return report.Finish(MapSeries(a, tables, settings, source, &outputs, stop, &report));
}

Outcome Match(const Arguments& a, StopRequested stop) {
  const std::string& reference = a.images[0];
  WinePrefix prefix;
  HostLaunch launch;
  Outcome step = Prepare(a, DialogNeed(a), &prefix, &launch);
  if (!step.done()) return step;
  std::vector<std::string> images;
  if (!(step = Said(GatherImages(a, 1, &images))).done()) return step;
  std::vector<std::string> readOnly{reference, a.mask, a.referenceMask,
                                    a.from == "-" ? "" : a.from};
  OutputPlan outputs;
  if (!(step = Said(outputs.Plan(a, images, readOnly, prefix, stop))).done()) return step;
  readOnly.insert(readOnly.end(), images.begin(), images.end());
  step = Said(CheckStatsOutput(a, readOnly, outputs.jobs(), prefix, stop));
  if (!step.done()) return step;
  RunReport report;
  if (!report.Begin(a, outputs.jobs(), kVersion)) return Outcome::Failed("the report");

  // Wine starts while the files are decoded; it touches no statistics.
  HostProcess host;
  if (!(step = Said(host.Start(launch))).done()) return step;
  // The statistics file is replaced by the analysis: everything the applying
  // needs is decoded first, so a damaged file fails with nothing changed.
  Decoded ref;
  if (!(step = Said(DecodeWithMask(reference, a.referenceMask, ColoursAsked(a), &ref))).done()) return step;
  std::vector<std::uint8_t> seriesMask;
  RunSettings seriesSettings;
  StandIn standIn;
  SeriesSource source;
  Decoded firstImage;
  bool series = SeriesRun(a, images);
  if (series) {
    if (!(step = SeriesMask(a, images[0], &seriesMask, &seriesSettings)).done()) return step;
    step = SampleSource(images, seriesSettings, &standIn, &source);
  } else {
    step = Said(CheckDecodes(images, a.mask, ColoursAsked(a), &firstImage));
  }
  if (!step.done()) return step;
  // Before the analysis takes its pixels.
  report.ReferenceImage(reference, ref.image, ref.mask, a.referenceMask);
  Analysis analysis;
  if (!(step = Said(analysis.Begin(prefix))).done()) return step;
  SayNotes(reference, ref.image.notes);
  Status().Line("analyzing " + reference + " ...");
  if (!(step = Said(analysis.Run(&host, reference, &ref, a.dialog, a.referenceMask))).done()) {
    return step;
  }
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
  if (series) {
    LevelTables tables;
    step = FindSeriesTables(&host, &standIn, seriesSettings, source, &tables);
    host.Finish();
    if (!step.done()) return step;
    return report.Finish(MapSeries(a, tables, seriesSettings, source, &outputs, stop, &report));
  }
  step = ApplyBatch(a, launch, &outputs, &host, &firstImage, stop, &report);
  host.Finish();
  if (step.done() && images.size() == 1 && !analysis.noPass()) {
    Status().Line(images[0] + " now follows the colours of " + reference + ": " +
                  outputs.jobs()[0].output);
  }
  return report.Finish(step);
}

Outcome Histogram(const Arguments& a) {
  WinePrefix prefix;
  std::string error;
  // The statistics file is no output either.
  if (!ResolveWinePrefix(&prefix, &error)) prefix.statistics.clear();
  Outcome step = Said(CheckOutputs({Job{"", a.output}}, a.images, prefix.statistics));
  if (!step.done()) return step;
  std::vector<PlotColumn> columns;
  for (const std::string& path : a.images) {
    DecodedImage image;
    if (!(step = Said(DecodeImage(path, ColoursAsked(a), &image))).done()) return step;
    SayNotes(path, image.notes);
    columns.push_back(CountLevels(image.pixels.data(),
                                  static_cast<std::size_t>(image.width) * image.height,
                                  image.planes, BaseName(path)));
  }
  Plot plot = DrawHistogramPlot(columns);
  TemporaryOutput temporary;
  std::vector<std::string> notes;
  step = temporary.Create(a.output, &error)
             ? SavePlain(a.output, &temporary, plot.width, plot.height, plot.rgb.data(), &notes)
             : Outcome::Failed(error);
  if (step.done() && !temporary.Commit(&error)) step = Outcome::Failed(error);
  if (!step.done()) {
    // libvips says "write error" of a full disk; looked at while the partial
    // file still fills it.
    if (step.failed() && NoRoomLeft(temporary.path().empty() ? a.output : temporary.path())) {
      step = Outcome::Failed("cannot write " + a.output + ": " + std::strerror(ENOSPC));
    }
    temporary.Discard();
    return Said(step);
  }
  SayNotes(a.output, notes);
  Status().Line("histograms of " + std::to_string(columns.size()) +
                (columns.size() == 1 ? " image: " : " images: ") + a.output);
  return Outcome::Done();
}

// A request with no image (about, describe) and its answer, with the Wine
// prefix it was asked in.
Outcome AskHost(const Arguments& a, RequestKind kind, const std::string& needsDisplay,
                HostAnswer* answer, WinePrefix* prefix) {
  HostLaunch launch;
  Outcome step = Prepare(a, needsDisplay, prefix, &launch);
  if (!step.done()) return step;
  HostProcess host;
  if (!(step = Said(host.Start(launch))).done()) return step;
  HostRequest request;
  request.kind = kind;
  step = host.Exchange(request, answer);
  host.Finish();
  if (step.failed()) return Said(Outcome::Failed(step.failure(), host.ErrorOutput()));
  if (!step.done()) return step;
  if (!answer->hostError.empty()) return Failed(WithModuleAsTyped(answer->hostError));
  return Outcome::Done();
}

Outcome About(const Arguments& a) {
  HostAnswer answer;
  WinePrefix prefix;
  Outcome step = AskHost(a, RequestKind::kAbout, "about", &answer, &prefix);
  if (!step.done()) return step;
  if (answer.result != 0) return Failed(answer.resultText);
  return Outcome::Done();
}

Outcome Version(const Arguments& a) {
  Status().Line(kVersion);
  HostAnswer answer;
  WinePrefix prefix;
  Outcome step = AskHost(a, RequestKind::kDescribe, "", &answer, &prefix);
  if (!step.done()) return step;
  const ModuleDescription& module = answer.description;
  // The host names the module and the statistics file as Wine sees them
  // (through a link, through dosdevices); the user gets them as they know them.
  Status().Line("module: " + (a.plugin.empty()
                                  ? FolderOf(AbsolutePath(HostProgram(a))) + "/Orvane.8bf"
                                  : a.plugin));
  Status().Line("name: " + module.name);
  Status().Line("category: " + module.category);
  Status().Line("filter interface: " + std::to_string(module.interfaceVersion >> 16) + "." +
                std::to_string(module.interfaceVersion & 0xFFFF));
  Status().Line("entry point: " + module.entryPoint);
  Status().Line("statistics file: " + prefix.statistics);
  return Outcome::Done();
}

}  // namespace

std::string OutputFormatProblem(const Arguments& a) {
  auto problem = [](const std::string& out) {
    return IsClipPath(out) ? std::string() : UnwritableFormat(out);
  };
  if (a.command == Command::kHistogram) return problem(a.output);
  if (a.command != Command::kApply && a.command != Command::kMatch) return "";
  if (!a.output.empty()) return problem(a.output);
  if (!NamesOutputs(a)) return "";
  std::size_t first = a.command == Command::kMatch ? 1 : 0;
  for (std::size_t i = first; i < a.images.size(); ++i) {
    std::string output;
    std::string unnamed = OutputNameFor(a, a.images[i], &output);
    if (!unnamed.empty()) return unnamed;
    std::string unwritable = problem(output);
    if (!unwritable.empty()) return unwritable;
  }
  return "";
}

Outcome RunCommand(const Arguments& a, StopRequested stop) {
  if (a.help) {
    Status().Text(kUsage);
    return Outcome::Done();
  }
  if (a.version) return Version(a);
  switch (a.command) {
    case Command::kAnalyze: return Analyze(a);
    case Command::kApply: return Apply(a, stop);
    case Command::kMatch: return Match(a, stop);
    case Command::kHistogram: return Histogram(a);
    case Command::kAbout: return About(a);
    case Command::kNone: break;
  }
  return Failed("no command given");
}
