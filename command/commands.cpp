// commands.cpp - each sub-command as the order of its steps: the checks that
// need no host, the lock on the prefix's statistics, the host, the runs, the
// words at the end.
#include "command/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "command/batch.h"
#include "command/clip_grading.h"
#include "command/cube_lut.h"
#include "command/histogram_plot.h"
#include "command/image_files.h"
#include "command/image_list.h"
#include "command/image_run.h"
#include "command/job_count.h"
#include "command/output_files.h"
#include "command/paths.h"
#include "command/report.h"
#include "command/series.h"
#include "command/report_run.h"
#include "command/signals.h"
#include "command/statistics_store.h"
#include "command/strength.h"
#include "command/wine_names.h"
#include "command/wine_prefix.h"
#include "contract/recorded_settings.h"

namespace {

constexpr const char kVersion[] = "orvane 1.1";

int Stopped() {
  return StopExitCode();
}

// The exit status of a run that did not succeed: a stop signal's, or failed.
int NotDone() { return StopSignal() != 0 ? Stopped() : kExitFailed; }

int Failed(const std::string& message) {
  Fail(message);
  return NotDone();
}

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

std::string HostProgram(const Arguments& a) {
  return a.host.empty() ? CommandFolder() + "/orvane-host.exe" : a.host;
}

// What every command that runs the module needs first: the prefix, and the
// host and module files where they are said to be.
bool Prepare(const Arguments& a, WinePrefix* prefix, HostLaunch* launch) {
  std::string error;
  std::string host = HostProgram(a);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Fail("cannot find the host program " + host +
         (a.host.empty() ? " (scripts/build.sh builds it)" : ""));
    return false;
  }
  if (!a.plugin.empty() && (stat(a.plugin.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    Fail("cannot load the filter module " + a.plugin + ": no such file");
    return false;
  }
  if ((a.dialog || a.command == Command::kAbout) && !HaveDisplay()) {
    Fail(std::string(a.dialog ? "--dialog" : "about") + " needs a display, and there is none");
    return false;
  }
  if (!ResolveWinePrefix(prefix, &error) || !EnsureWinePrefix(*prefix, &error)) {
    Fail(error);
    return false;
  }
  std::string hostToRun, moduleToLoad;
  if (!WineNamesFor(AbsolutePath(host), a.plugin.empty() ? "" : AbsolutePath(a.plugin),
                    &hostToRun, &moduleToLoad, &error)) {
    Fail(error);
    return false;
  }
  *launch = HostLaunchFor(*prefix, hostToRun, moduleToLoad);
  return true;
}

bool StartHost(const HostLaunch& launch, HostProcess* host) {
  std::string error;
  if (!host->Start(launch, &error)) {
    Fail(error);
    return false;
  }
  return true;
}

// The mask, decoded and checked to select something. Empty path: none.
bool LoadMask(const std::string& path, std::uint32_t width, std::uint32_t height,
              std::vector<std::uint8_t>* mask, std::string* error) {
  if (path.empty()) return true;
  if (!DecodeMask(path, width, height, mask, error)) return false;
  if (!SelectsAnything(*mask)) {
    *error = "nothing selected: no pixel of the mask " + path + " is more than half selected";
    return false;
  }
  return true;
}

void SayNotes(const std::string& path, const std::vector<std::string>& notes) {
  for (const std::string& n : notes) Say("  note: " + path + ": " + n);
}

// An image and its mask, decoded whole.
struct Decoded {
  DecodedImage image;
  std::vector<std::uint8_t> mask;
};

bool DecodeWithMask(const std::string& path, const std::string& maskPath, Decoded* d) {
  std::string error;
  if (!DecodeImage(path, &d->image, &error) ||
      !LoadMask(maskPath, d->image.width, d->image.height, &d->mask, &error)) {
    Fail(error);
    return false;
  }
  return true;
}

RunSettings SettingsFor(std::uint32_t mode, bool dialog, const std::string& maskPath,
                        const std::vector<std::uint8_t>& mask, std::uint32_t width,
                        std::uint32_t height) {
  RunSettings s;
  s.mode = mode;
  s.dialog = dialog;
  if (!maskPath.empty()) {
    s.mask = &mask;
    s.maskPath = maskPath;
    s.maskWidth = width;
    s.maskHeight = height;
  }
  return s;
}

// Every image (and the mask at each one's size) decoded whole and let go,
// on as many threads as there are cores, but the first, kept in *first for
// the batch so it is not decoded again after the analysis; the first
// failure in the order given is said.
bool DecodeToCheck(const std::vector<std::string>& images, const std::string& maskPath,
                   Decoded* first) {
  std::vector<std::string> errors(images.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < images.size() && !failed.load();) {
      Decoded check;
      if (!DecodeImage(images[i], &check.image, &errors[i]) ||
          !LoadMask(maskPath, check.image.width, check.image.height, &check.mask, &errors[i])) {
        failed.store(true);
      } else if (i == 0) {
        *first = std::move(check);
      }
    }
  };
  unsigned threads = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                     static_cast<unsigned>(images.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  if (StopSignal() != 0) return false;
  for (const std::string& error : errors) {
    if (!error.empty()) {
      Fail(error);
      return false;
    }
  }
  return StopSignal() == 0;
}

// The module's Analyze on a decoded image; *ran tells what the user chose in
// a dialog. False after the failure was said.
bool AnalyzeOn(HostProcess* host, const std::string& path, Decoded* decoded, bool dialog,
               const std::string& maskPath, RunStatus* ran) {
  HostAnswer answer;
  RunSettings settings = SettingsFor(kModeAnalyze, dialog, maskPath, decoded->mask,
                                     decoded->image.width, decoded->image.height);
  RunResult r = RunModule(host, &decoded->image, settings, &answer);
  *ran = r.status;
  if (r.status == RunStatus::kStopped) return false;
  if (r.status == RunStatus::kFailed || r.status == RunStatus::kHostBroken) {
    Fail(r.status == RunStatus::kFailed ? path + ": " + r.failure : r.failure);
    if (!r.hostSaid.empty()) std::fputs(r.hostSaid.c_str(), stderr);
    return false;
  }
  return true;
}

// The images of the command line and of --from, in that order.
bool GatherImages(const Arguments& a, std::size_t skip, std::vector<std::string>* images) {
  images->assign(a.images.begin() + static_cast<std::ptrdiff_t>(skip), a.images.end());
  if (a.from.empty()) return true;
  std::vector<std::string> listed;
  std::string error;
  if (!ReadImageList(a.from, &listed, &error)) {
    if (!error.empty()) Fail(error);
    return false;
  }
  images->insert(images->end(), listed.begin(), listed.end());
  if (images->empty()) {
    Fail("the list " + a.from + " names no image");
    return false;
  }
  return true;
}

// The outputs of an apply or a match, each checked; the --out-dir made when
// missing and taken away again when the command is refused.
struct Outputs {
  std::vector<Job> jobs;
  std::string madeFolder;
  ~Outputs() {
    if (!madeFolder.empty()) rmdir(madeFolder.c_str());
  }
  void Keep() { madeFolder.clear(); }
};

bool PlanOutputs(const Arguments& a, const std::vector<std::string>& images,
                 const std::vector<std::string>& readOnly, const WinePrefix& prefix,
                 Outputs* outputs) {
  if (!a.outDir.empty()) {
    if (mkdir(a.outDir.c_str(), 0777) == 0) {
      outputs->madeFolder = a.outDir;
    } else if (errno != EEXIST) {
      Fail("cannot use " + a.outDir + " as the output folder: " + std::strerror(errno));
      return false;
    }
    struct stat st {};
    if (stat(a.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      Fail("cannot use " + a.outDir + " as the output folder: it is a file");
      return false;
    }
  }
  for (const std::string& in : images) {
    if (a.output.empty() && a.outDir.empty()) break;  // the LUT alone
    std::string out = a.output;
    if (out.empty()) out = (a.outDir.back() == '/' ? a.outDir : a.outDir + "/") + BaseName(in);
    outputs->jobs.push_back(Job{in, out});
  }
  std::vector<std::string> all = readOnly;
  all.insert(all.end(), images.begin(), images.end());
  // The LUT is one more output of the run, checked with the images'.
  std::vector<Job> checked = outputs->jobs;
  if (!a.cube.empty()) checked.push_back(Job{"", a.cube});
  std::string problem = CheckOutputs(checked, all, prefix.statistics);
  if (!problem.empty()) {
    Fail(problem);
    return false;
  }
  return StopSignal() == 0;
}

// --stats on analyze and match: the new statistics kept in FILE too.
bool KeepStatistics(const Arguments& a, const WinePrefix& prefix) {
  if (a.stats.empty()) return true;
  std::string error;
  if (!CopyStatistics(prefix.statistics, a.stats, &error)) {
    Fail(error);
    return false;
  }
  return true;
}

// An output for --stats is checked like an image's output, and more: it is
// never an output of the run, and what is there already is replaced only
// when it is a statistics file itself.
bool CheckStatsOutput(const Arguments& a, const std::vector<std::string>& readOnly,
                      const std::vector<Job>& jobs, const WinePrefix& prefix) {
  if (a.stats.empty()) return true;
  for (const Job& job : jobs) {
    if (SameFile(job.output, a.stats)) {
      Fail("the output " + job.output + " and the statistics file " + a.stats +
           " would be one file; give them different names");
      return false;
    }
  }
  std::string problem = CheckOutputs({Job{"", a.stats}}, readOnly, prefix.statistics);
  struct stat st {};
  std::string why;
  if (problem.empty() && stat(a.stats.c_str(), &st) == 0 && !CheckStatisticsFile(a.stats, &why)) {
    problem = "--stats " + a.stats +
              " exists and is not a statistics file; it is left alone (remove it first to use "
              "that name)";
  }
  if (problem.empty()) return true;
  Fail(problem);
  return false;
}

int Analyze(const Arguments& a) {
  const std::string& path = a.images[0];
  WinePrefix prefix;
  HostLaunch launch;
  if (!Prepare(a, &prefix, &launch)) return kExitFailed;
  if (!CheckStatsOutput(a, {path, a.mask}, {}, prefix)) return kExitFailed;
  Decoded d;
  if (!DecodeWithMask(path, a.mask, &d)) return kExitFailed;
  StatisticsLock lock;
  std::string error;
  if (!lock.Take(prefix, true, &error)) return error.empty() ? Stopped() : Failed(error);
  LentStatistics before;
  if (!before.PutAside(prefix, &error)) return Failed(error);
  HostProcess host;
  if (!StartHost(launch, &host)) return kExitFailed;
  SayNotes(path, d.image.notes);
  RunStatus ran;
  bool ok = AnalyzeOn(&host, path, &d, a.dialog, a.mask, &ran);
  host.Finish();
  if (!ok || StopSignal() != 0) return NotDone();
  if (ran == RunStatus::kOtherMode) {
    before.KeepNew();
    Say(path +
        ": applied, as chosen in the dialog; analyze writes no image, so nothing was written");
    return 0;
  }
  // The copy first: when it fails, the prefix's file is given back too.
  if (!KeepStatistics(a, prefix)) return NotDone();
  before.KeepNew();
  Say(path + ": analyzed; statistics file: " + prefix.statistics +
      (a.stats.empty() ? "" : " (kept in " + a.stats + ")"));
  return 0;
}

// apply, and the apply half of match (after its analysis, in the same lock).
int ApplyBatch(const Arguments& a, const HostLaunch& launch, Outputs* outputs,
               const std::string& firstMaskSizeFrom, HostProcess* first,
               Decoded* predecoded, RunReport* report) {
  std::uint32_t mode = a.applyAll ? kModeApplyAll : kModeApply;
  std::vector<std::uint8_t> mask;
  std::uint32_t width = 0, height = 0;
  if (!a.mask.empty()) {
    if (predecoded != nullptr) {
      mask = predecoded->mask;
      width = predecoded->image.width;
      height = predecoded->image.height;
    } else {
      std::string error;
      if (!ProbeImage(firstMaskSizeFrom, &width, &height, &error) ||
          !LoadMask(a.mask, width, height, &mask, &error)) {
        return Failed(error);
      }
    }
  }
  BatchPlan plan;
  plan.jobs = outputs->jobs;
  plan.settings = SettingsFor(mode, a.dialog, a.mask, mask, width, height);
  plan.settings.strength = a.strength;
  if (predecoded != nullptr) plan.firstDecoded = &predecoded->image;
  plan.skipExisting = a.skipExisting;
  // Silent runs need no display; a dialog does (and runs one worker).
  plan.launch = a.dialog ? launch : WithoutDisplay(launch);
  plan.settings.reviewFolder = report->folder();
  // One dialog at a time.
  plan.workers = a.dialog ? 1 : (a.jobs > 0 ? a.jobs : DefaultJobs(plan.jobs));
  outputs->Keep();
  std::vector<BatchImage> each;
  BatchCounts counts = RunBatch(plan, first, report->wanted() ? &each : nullptr);
  report->Images(plan.jobs, each);
  if (plan.jobs.size() > 1 || counts.stopped || counts.notDone > 0) Say(CountLine(plan, counts));
  if (counts.stopped) return Stopped();
  return counts.failed == 0 && counts.notDone == 0 ? 0 : kExitFailed;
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

// The mask of a series, decoded at the first image's size.
bool SeriesMask(const Arguments& a, const std::string& first, std::vector<std::uint8_t>* mask,
                RunSettings* settings) {
  settings->mode = a.applyAll ? kModeApplyAll : kModeApply;
  settings->strength = a.strength;
  if (a.mask.empty()) return true;
  std::uint32_t width = 0, height = 0;
  std::string error;
  if (!ProbeImage(first, &width, &height, &error) ||
      !LoadMask(a.mask, width, height, mask, &error)) {
    Fail(error);
    return false;
  }
  *settings = SettingsFor(settings->mode, false, a.mask, *mask, width, height);
  settings->strength = a.strength;
  return true;
}

bool SampleSeriesSaid(const std::vector<std::string>& images, const RunSettings& settings,
                      StandIn* standIn, SeriesSource* source) {
  std::string error;
  source->clip = HasClip(images);
  bool sampled = source->clip ? ProbeClip(images[0], &source->info, &error) &&
                                    SampleClip(images[0], source->info, standIn, &source->frames,
                                               &error)
                              : SampleSeries(images, settings, standIn, &error);
  if (sampled) return true;
  if (!error.empty()) Fail(error);
  return false;
}

// The module's one run for the series, on a host already started. False
// after the failure was said.
bool FindSeriesTables(HostProcess* host, StandIn* standIn, const RunSettings& settings,
                      const SeriesSource& source, LevelTables* tables) {
  std::size_t images = standIn->images;
  SampleGrid grid = standIn->grid;
  std::string noun = source.clip ? "frame" : "image";
  Say("finding one set of tables for " + std::to_string(images) + " " + noun +
      (images == 1 ? "" : "s") + (source.clip ? " spread over the clip" : "") + " (" +
      std::to_string(grid.width) + " x " +
      std::to_string(grid.height) + " samples of each) ...");
  RunResult r = FindTables(host, standIn, settings, tables);
  if (r.status == RunStatus::kStopped) return false;
  if (r.status != RunStatus::kDone) {
    Fail(r.status == RunStatus::kFailed ? "the series' tables: " + r.failure : r.failure);
    if (!r.hostSaid.empty()) std::fputs(r.hostSaid.c_str(), stderr);
    return false;
  }
  return StopSignal() == 0;
}

// After the tables: the LUT, then every image through them on every core.
int MapSeries(const Arguments& a, const LevelTables& found, const RunSettings& settings,
              const SeriesSource& source, Outputs* outputs, RunReport* report) {
  LevelTables tables = BlendTables(found, a.strength);
  report->Series(tables);
  std::string error;
  if (!a.cube.empty()) {
    if (!WriteCubeFile(a.cube, tables, "orvane", &error)) return Failed(error);
    Say("the tables as a LUT: " + a.cube);
  }
  if (outputs->jobs.empty()) return 0;
  if (source.clip) {
    const Job& job = outputs->jobs[0];
    if (a.skipExisting && access(job.output.c_str(), F_OK) == 0) {
      Say(job.input + " -> " + job.output + ": skipped (the output exists)");
      report->Clip(job, PageStatus::kSkipped, "the output exists (--skip-existing)", 0,
                   source.info);
      return 0;
    }
    auto started = std::chrono::steady_clock::now();
    outputs->Keep();
    bool encoded = EncodeClip(job.input, source.info, tables, job.output, &error);
    double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!encoded) {
      report->Clip(job, PageStatus::kFailed, error, took, source.info);
      return error.empty() ? Stopped() : Failed(error);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", took);
    Say(job.input + " -> " + job.output + ": done (" + seconds + ")");
    report->Clip(job, PageStatus::kDone, "", took, source.info);
    return 0;
  }
  BatchPlan plan;
  plan.jobs = outputs->jobs;
  plan.settings = settings;
  plan.skipExisting = a.skipExisting;
  plan.tables = &tables;
  plan.settings.reviewFolder = report->folder();
  plan.workers = a.jobs > 0 ? a.jobs : DefaultMappingJobs(plan.jobs);
  outputs->Keep();
  std::vector<BatchImage> each;
  BatchCounts counts = RunBatch(plan, nullptr, report->wanted() ? &each : nullptr);
  report->Images(plan.jobs, each);
  if (plan.jobs.size() > 1 || counts.stopped || counts.notDone > 0) Say(CountLine(plan, counts));
  if (counts.stopped) return Stopped();
  return counts.failed == 0 && counts.notDone == 0 ? 0 : kExitFailed;
}

int Apply(const Arguments& a) {
  WinePrefix prefix;
  HostLaunch launch;
  if (!Prepare(a, &prefix, &launch)) return kExitFailed;
  std::vector<std::string> images;
  if (!GatherImages(a, 0, &images)) return NotDone();
  Outputs outputs;
  if (!PlanOutputs(a, images, {a.mask, a.stats, a.from == "-" ? "" : a.from}, prefix, &outputs)) {
    return NotDone();
  }
  RunReport report;
  if (!report.Begin(a, outputs.jobs, kVersion)) return kExitFailed;
  std::string error;
  if (!a.stats.empty() && !CheckStatisticsFile(a.stats, &error)) return Failed(error);
  // A batch's targets must not change under it; a file of the user's is put
  // in the prefix's place for the run, which no other run may see.
  StatisticsLock lock;
  if (!lock.Take(prefix, !a.stats.empty(), &error))
    return error.empty() ? Stopped() : Failed(error);
  LentStatistics lent;
  if (!a.stats.empty() && !lent.Lend(a.stats, prefix, &error)) return Failed(error);
  const std::string& targets = a.stats.empty() ? prefix.statistics : a.stats;
  report.ReferenceStatistics(targets, targets);
  if (!SeriesRun(a, images)) {
    return report.Finish(ApplyBatch(a, launch, &outputs, images[0], nullptr, nullptr, &report));
  }

  // Wine starts while the series is sampled.
  std::vector<std::uint8_t> mask;
  RunSettings settings;
  if (!SeriesMask(a, images[0], &mask, &settings)) return NotDone();
  HostProcess host;
  if (!StartHost(launch, &host)) return kExitFailed;
  StandIn standIn;
  SeriesSource source;
  LevelTables tables;
  bool found = SampleSeriesSaid(images, settings, &standIn, &source) &&
               FindSeriesTables(&host, &standIn, settings, source, &tables);
  host.Finish();
  if (!found) return NotDone();
  return report.Finish(MapSeries(a, tables, settings, source, &outputs, &report));
}

int Match(const Arguments& a) {
  const std::string& reference = a.images[0];
  WinePrefix prefix;
  HostLaunch launch;
  if (!Prepare(a, &prefix, &launch)) return kExitFailed;
  std::vector<std::string> images;
  if (!GatherImages(a, 1, &images)) return NotDone();
  std::vector<std::string> readOnly{reference, a.mask, a.referenceMask,
                                    a.from == "-" ? "" : a.from};
  Outputs outputs;
  if (!PlanOutputs(a, images, readOnly, prefix, &outputs)) return NotDone();
  readOnly.insert(readOnly.end(), images.begin(), images.end());
  if (!CheckStatsOutput(a, readOnly, outputs.jobs, prefix)) return kExitFailed;
  RunReport report;
  if (!report.Begin(a, outputs.jobs, kVersion)) return kExitFailed;

  // Wine starts while the files are decoded; it touches no statistics.
  HostProcess host;
  if (!StartHost(launch, &host)) return kExitFailed;
  // The statistics file is replaced by the analysis: everything the applying
  // needs is decoded first, so a damaged file fails with nothing changed.
  Decoded ref;
  std::vector<std::uint8_t> seriesMask;
  RunSettings seriesSettings;
  StandIn standIn;
  SeriesSource source;
  bool series = SeriesRun(a, images);
  Decoded firstImage;
  if (!DecodeWithMask(reference, a.referenceMask, &ref) ||
      (series ? !SeriesMask(a, images[0], &seriesMask, &seriesSettings) ||
                    !SampleSeriesSaid(images, seriesSettings, &standIn, &source)
              : !DecodeToCheck(images, a.mask, &firstImage))) {
    return NotDone();
  }
  if (StopSignal() != 0) return Stopped();
  // Before the analysis takes its pixels.
  report.ReferenceImage(reference, ref.image, ref.mask, a.referenceMask);
  StatisticsLock lock;
  std::string error;
  if (!lock.Take(prefix, true, &error)) return error.empty() ? Stopped() : Failed(error);
  LentStatistics before;
  if (!before.PutAside(prefix, &error)) return Failed(error);
  SayNotes(reference, ref.image.notes);
  Say("analyzing " + reference + " ...");
  RunStatus ran;
  if (!AnalyzeOn(&host, reference, &ref, a.dialog, a.referenceMask, &ran) || StopSignal() != 0) {
    host.Finish();
    return NotDone();
  }
  if (ran == RunStatus::kOtherMode) {
    before.KeepNew();
    host.Finish();
    return Failed(reference +
                  ": applied, as chosen in the dialog, instead of analyzed; nothing written");
  }
  if (!KeepStatistics(a, prefix)) return NotDone();
  before.KeepNew();
  ref = Decoded{};
  if (series) {
    LevelTables tables;
    bool found = FindSeriesTables(&host, &standIn, seriesSettings, source, &tables);
    host.Finish();
    if (!found) return NotDone();
    return report.Finish(MapSeries(a, tables, seriesSettings, source, &outputs, &report));
  }
  int code = ApplyBatch(a, launch, &outputs, images[0], &host, &firstImage, &report);
  host.Finish();
  if (code == 0 && images.size() == 1) {
    Say(images[0] + " now follows the colours of " + reference + ": " + outputs.jobs[0].output);
  }
  return report.Finish(code);
}

int Histogram(const Arguments& a) {
  WinePrefix prefix;
  std::string error;
  // The statistics file is no output either.
  if (!ResolveWinePrefix(&prefix, &error)) prefix.statistics.clear();
  std::string problem = CheckOutputs({Job{"", a.output}}, a.images, prefix.statistics);
  if (!problem.empty()) return Failed(problem);
  std::vector<PlotColumn> columns;
  for (const std::string& path : a.images) {
    DecodedImage image;
    if (!DecodeImage(path, &image, &error)) return Failed(error);
    SayNotes(path, image.notes);
    columns.push_back(CountLevels(image.pixels.data(),
                                  static_cast<std::size_t>(image.width) * image.height,
                                  image.planes, BaseName(path)));
  }
  Plot plot = DrawHistogramPlot(columns);
  TemporaryOutput temporary;
  std::vector<std::string> notes;
  if (!temporary.Create(a.output, &error) ||
      !SavePlain(a.output, &temporary, plot.width, plot.height, plot.rgb.data(), &notes, &error) ||
      StopSignal() != 0 || !temporary.Commit(&error)) {
    temporary.Discard();
    return StopSignal() != 0 ? Stopped() : Failed(error);
  }
  SayNotes(a.output, notes);
  Say("histograms of " + std::to_string(columns.size()) +
      (columns.size() == 1 ? " image: " : " images: ") + a.output);
  return 0;
}

// A request with no image (about, describe): its answer, or a failure said.
bool AskHost(const Arguments& a, RequestKind kind, HostAnswer* answer) {
  WinePrefix prefix;
  HostLaunch launch;
  if (!Prepare(a, &prefix, &launch)) return false;
  HostProcess host;
  if (!StartHost(launch, &host)) return false;
  HostRequest request;
  request.kind = kind;
  std::string error;
  ExchangeOutcome outcome = host.Exchange(request, answer, &error);
  host.Finish();
  if (outcome == ExchangeOutcome::kStopped) return false;
  if (outcome == ExchangeOutcome::kBroken) {
    Fail(error);
    std::string said = host.ErrorOutput();
    if (!said.empty()) std::fputs(said.c_str(), stderr);
    return false;
  }
  if (!answer->hostError.empty()) {
    Fail(answer->hostError);
    return false;
  }
  return true;
}

int About(const Arguments& a) {
  HostAnswer answer;
  if (!AskHost(a, RequestKind::kAbout, &answer)) return NotDone();
  if (answer.result != 0) return Failed(answer.resultText);
  return 0;
}

int Version(const Arguments& a) {
  Say(kVersion);
  Arguments asked = a;
  asked.command = Command::kNone;
  HostAnswer answer;
  if (!AskHost(asked, RequestKind::kDescribe, &answer))
    return NotDone();
  // The host names the module and the statistics file as Wine sees them
  // (through a link, through dosdevices); the user gets them as they know them.
  WinePrefix prefix;
  std::string error;
  bool resolved = ResolveWinePrefix(&prefix, &error);
  for (const std::string& note : answer.notes) {
    if (note.rfind("module: ", 0) == 0) {
      Say("module: " +
          (a.plugin.empty() ? FolderOf(AbsolutePath(HostProgram(a))) + "/Orvane.8bf" : a.plugin));
    } else if (resolved && note.rfind("statistics file: ", 0) == 0) {
      Say("statistics file: " + prefix.statistics);
    } else {
      Say(note);
    }
  }
  return 0;
}

}  // namespace

int RunCommand(const Arguments& a) {
  if (a.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  InstallStopHandlers();
  if (a.version) return Version(a);
  switch (a.command) {
    case Command::kAnalyze: return Analyze(a);
    case Command::kApply: return Apply(a);
    case Command::kMatch: return Match(a);
    case Command::kHistogram: return Histogram(a);
    case Command::kAbout: return About(a);
    case Command::kNone: break;
  }
  return kExitUsage;
}
