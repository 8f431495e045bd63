// analysis.cpp - the lock, the file put aside, the run and its outcome.
#include "command/analysis.h"

#include "command/image_run.h"
#include "contract/recorded_settings.h"

// Begin takes the lock before the old statistics are put aside, Run sends the image through the
// module in analyze mode, and Keep lets the new statistics stand. They go in that order on one
// object, since Keep reads the prefix Begin stored and the flag Run may set.
Outcome Analysis::Begin(const WinePrefix& prefix) {
  prefix_ = prefix;
  Outcome locked = lock_.Take(prefix, true);
  if (!locked.done()) return locked;
  std::string error;
  if (!before_.PutAside(prefix, &error)) return Outcome::Failed(error);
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
  // An empty selection leaves the mask from SettingsFor in force. Otherwise settings holds only a
  // pointer to this vector, which must therefore outlive RunModule.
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
    // Another mode still ends as done, but the flag makes Keep skip the copy.
    case RunStatus::kOtherMode: otherMode_ = true; break;
    case RunStatus::kDone: break;
  }
  return Outcome::Done();
}

Outcome Analysis::Keep(const std::string& statsFile) {
  std::string error;
  // A failed copy returns before KeepNew is reached.
  if (!otherMode_ && !statsFile.empty() &&
      !CopyStatistics(prefix_.statistics, statsFile, &error)) {
    return Outcome::Failed(error);
  }
  before_.KeepNew();
  return Outcome::Done();
}
