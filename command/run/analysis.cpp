// analysis.cpp - the lock, the file put aside, the run and its outcome.
#include "command/run/analysis.h"

#include <sys/stat.h>

#include "command/run/image_run.h"
#include "contract/recorded_settings.h"

namespace {

// What the prefix's statistics file is: an analysis that ran writes a new
// one (a new file moved into place), so an unchanged stamp means none ran.
StatisticsStamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return StatisticsStamp{};
  return StatisticsStamp{true, st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                         st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

}  // namespace

Outcome Analysis::Begin(const WinePrefix& prefix) {
  prefix_ = prefix;
  Outcome locked = lock_.Take(prefix, true);
  if (!locked.done()) return locked;
  std::string error;
  if (!before_.PutAside(prefix, &error)) return Outcome::Failed(error);
  stamp_ = StampOf(prefix.statistics);
  return Outcome::Done();
}

Outcome Analysis::Run(HostProcess* host, const std::string& path, Decoded* decoded, bool dialog,
                      const std::string& maskPath) {
  HostAnswer answer;
  RunSettings settings = SettingsFor(kModeAnalyze, dialog, maskPath, decoded->mask,
                                     decoded->image.width, decoded->image.height);
  // Transparent pixels are no part of the picture: they do not count.
  std::vector<std::uint8_t> selection =
      AlphaSelection(decoded->image, maskPath.empty() ? nullptr : &decoded->mask);
  if (!selection.empty()) {
    settings.mask = &selection;
    settings.maskWidth = decoded->image.width;
    settings.maskHeight = decoded->image.height;
  }
  RunResult r = RunModule(host, &decoded->image, settings, &answer);
  switch (r.status) {
    case RunStatus::kStopped: return Outcome::Stopped();
    case RunStatus::kFailed: return Outcome::Failed(path + ": " + r.failure);
    case RunStatus::kHostBroken: return Outcome::Failed(r.failure, r.hostSaid);
    case RunStatus::kOtherMode: otherMode_ = true; break;
    case RunStatus::kDone: break;
  }
  // A module that runs no pass (in a video editor's host, say) writes no
  // statistics: the file left is not this image's.
  noPass_ = !otherMode_ && StampOf(prefix_.statistics) == stamp_;
  return Outcome::Done();
}

Outcome Analysis::Keep(const std::string& statsFile) {
  std::string error;
  if (!otherMode_ && !noPass_ && !statsFile.empty() &&
      !CopyStatistics(prefix_.statistics, statsFile, &error)) {
    return Outcome::Failed(error);
  }
  before_.KeepNew();
  return Outcome::Done();
}
