// module_run.cpp - the prefix, the lock, the statistics lent or put aside,
// the host started and the one exchange with it.
#include "gimp/module_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "command/os/paths.h"
#include "command/os/signals.h"
#include "command/status/outcome.h"
#include "command/wine/host_process.h"
#include "command/wine/statistics_store.h"
#include "command/wine/wine_names.h"
#include "command/wine/wine_prefix.h"
#include "contract/recorded_settings.h"
#include "host/protocol.h"

namespace {

ModuleResult Failure(std::string why) {
  ModuleResult r;
  r.error = std::move(why);
  return r;
}

struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  long long modified = 0, modifiedNs = 0;
  bool operator==(const Stamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode &&
           modified == o.modified && modifiedNs == o.modifiedNs;
  }
};

// An analysis moves a new file into place: the same stamp means none ran.
Stamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Stamp{};
  return Stamp{true, st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host and its module beside the plug-in, under names Wine can take.
bool PrepareLaunch(bool display, WinePrefix* prefix, HostLaunch* launch, std::string* error) {
  const std::string folder = CommandFolder();
  const std::string host = folder + "/orvane-host.exe";
  const std::string module = folder + "/Orvane.8bf";
  for (const std::string& needed : {host, module}) {
    if (!IsRegularFile(needed)) {
      *error = "cannot find " + needed + " beside the plug-in (it belongs in the plug-in's folder)";
      return false;
    }
  }
  if (!ResolveWinePrefix(prefix, error) || !EnsureWinePrefix(prefix, error)) {
    if (error->empty()) *error = "stopped";
    return false;
  }
  std::string hostToRun, moduleToLoad;
  if (!WineNamesFor(AbsolutePath(host), AbsolutePath(module), &hostToRun, &moduleToLoad, error)) {
    return false;
  }
  ShowModuleAs(moduleToLoad, module);
  *launch = HostLaunchFor(*prefix, hostToRun, moduleToLoad);
  if (!display) *launch = WithoutDisplay(*launch);
  return true;
}

// One exchange, ticking on this thread while the host works on it.
Outcome ExchangeTicking(HostProcess* host, const HostRequest& request, HostAnswer* answer,
                        std::uint8_t* into, std::size_t intoBytes, WaitTick tick,
                        void* context) {
  if (tick == nullptr) return host->Exchange(request, answer, into, intoBytes);
  auto exchanged = std::async(std::launch::async, [&] {
    return host->Exchange(request, answer, into, intoBytes);
  });
  while (exchanged.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    tick(context);
  }
  return exchanged.get();
}

std::string AnswerFailure(const HostAnswer& answer) {
  if (!answer.hostError.empty()) return WithModuleAsTyped(answer.hostError);
  if (!answer.resultText.empty()) return "the filter module: " + answer.resultText;
  return "the filter module failed (code " + std::to_string(answer.result) + ")";
}

// How the statistics stand for the run: what the lock and the journal must
// cover, and the user's file checked first, before anything is changed.
struct StatisticsPlan {
  bool mayAnalyze = false;  // an Analyze, or a dialog that may choose one
  bool lends = false;       // an Apply on the user's file
};

bool PlanStatistics(const ModuleJob& job, StatisticsPlan* plan, std::string* error) {
  plan->mayAnalyze = job.mode == kModeAnalyze || job.dialog;
  plan->lends = job.mode != kModeAnalyze && !job.statisticsFile.empty();
  if (job.statisticsFile.empty()) return true;
  if (plan->lends) return CheckStatisticsFile(job.statisticsFile, error);
  // An analysis writes the file: one that is there must be an earlier one,
  // so nothing else of the user's is replaced.
  struct stat st {};
  if (lstat(job.statisticsFile.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *error = "cannot use the statistics file " + job.statisticsFile + ": " + std::strerror(errno);
    return false;
  }
  if (!CheckStatisticsFile(job.statisticsFile, error)) {
    *error = job.statisticsFile +
             " exists and is not a statistics file (remove it first to use its name)";
    return false;
  }
  return true;
}

}  // namespace

ModuleResult RunFilterModule(const ModuleJob& job, PixelSlot* slot, WaitTick tick,
                             void* tickContext) {
  std::string error;
  if (!ImageFieldsValid(job.width, job.height, job.planes, &error)) return Failure(error);
  const std::size_t pixelBytes =
      static_cast<std::size_t>(job.width) * job.height * job.planes;
  if (slot->data() == nullptr ||
      slot->size() < SharedBytes(job.width, job.height, job.planes, job.hasMask)) {
    return Failure("the pixels were not in hand");
  }
  StatisticsPlan plan;
  if (!PlanStatistics(job, &plan, &error)) return Failure(error);
  WinePrefix prefix;
  HostLaunch launch;
  if (!PrepareLaunch(job.dialog, &prefix, &launch, &error)) return Failure(error);

  StatisticsLock lock;
  Outcome step = lock.Take(prefix, plan.mayAnalyze || plan.lends);
  if (step.stopped()) return Failure("stopped");
  if (!step.done()) return Failure(step.failure());
  LentStatistics lent;
  if (plan.lends && !lent.Lend(job.statisticsFile, prefix, &error)) return Failure(error);
  if (!plan.lends && plan.mayAnalyze && !lent.PutAside(prefix, &error)) return Failure(error);
  const Stamp before = StampOf(prefix.statistics);

  HostProcess host;
  step = host.Start(launch);
  if (step.stopped()) return Failure("stopped");
  if (!step.done()) return Failure(step.failure());
  HostRequest request;
  request.kind = RequestKind::kRun;
  request.mode = job.mode;
  request.showDialog = job.dialog;
  request.width = job.width;
  request.height = job.height;
  request.planes = job.planes;
  std::uint8_t* into = nullptr;
  std::size_t intoBytes = 0;
  if (host.Share(*slot)) {
    request.sharedSlot = host.SharedIndex(*slot);
    request.hasMask = job.hasMask;
  } else {
    request.pixelsFrom = slot->data();
    if (job.hasMask) request.maskFrom = slot->data() + pixelBytes;
    into = slot->data();
    intoBytes = pixelBytes;
  }
  HostAnswer answer;
  step = ExchangeTicking(&host, request, &answer, into, intoBytes, tick, tickContext);
  host.Finish();
  if (step.stopped()) return Failure("stopped");
  if (!step.done()) return Failure(step.failure());
  if (job.dialog && answer.hostError.empty() && answer.result == kResultUserCancelled) {
    ModuleResult cancelled = Failure("cancelled");
    cancelled.cancelled = true;
    return cancelled;
  }
  if (!answer.hostError.empty() || answer.result != 0) return Failure(AnswerFailure(answer));

  ModuleResult result;
  result.ok = true;
  // Without the dialog the mode is the one handed over, whatever the module
  // writes back.
  result.ranMode = job.dialog && answer.recordedMode != 0 ? answer.recordedMode : job.mode;
  if (result.ranMode == kModeAnalyze) {
    result.noPass = StampOf(prefix.statistics) == before;
    if (!result.noPass && !job.statisticsFile.empty() &&
        !CopyStatistics(prefix.statistics, job.statisticsFile, &error)) {
      return Failure(error);
    }
    // Lent statistics go back to the prefix's own; an analysis on the
    // prefix's own file is kept there, as the command's analyze keeps it.
    if (!plan.lends && !result.noPass) lent.KeepNew();
    return result;
  }
  const bool pixels = answer.pixelsInPlace || !answer.pixels.empty();
  if (pixels && (answer.width != job.width || answer.height != job.height ||
                 answer.planes != job.planes || (!answer.pixelsInPlace &&
                                                 answer.pixels.size() != pixelBytes))) {
    return Failure("the host program answered with an image of another size");
  }
  if (!answer.pixelsInPlace && !answer.pixels.empty()) {
    std::memcpy(slot->data(), answer.pixels.data(), pixelBytes);
  }
  result.pixelsChanged = pixels;
  result.noPass = !pixels;
  return result;
}

ModuleResult ShowModuleAbout() {
  std::string error;
  WinePrefix prefix;
  HostLaunch launch;
  if (!PrepareLaunch(true, &prefix, &launch, &error)) return Failure(error);
  HostProcess host;
  Outcome step = host.Start(launch);
  if (!step.done()) return Failure(step.stopped() ? "stopped" : step.failure());
  HostRequest request;
  request.kind = RequestKind::kAbout;
  HostAnswer answer;
  step = host.Exchange(request, &answer);
  host.Finish();
  if (!step.done()) return Failure(step.stopped() ? "stopped" : step.failure());
  if (!answer.hostError.empty() || answer.result != 0) return Failure(AnswerFailure(answer));
  ModuleResult result;
  result.ok = true;
  return result;
}
