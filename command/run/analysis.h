// analysis.h - the one analysis step of analyze and match: the lock on the
// prefix's statistics held alone, the old file put aside, the module's
// Analyze on a decoded image, the new file kept (and copied to --stats).
//
// The module writes its file after its pause whatever its abort test says,
// so a stopped or failed analysis gives the old file back, exactly as it was
// (or absent). The lock is held until the step goes, so match's apply runs
// on the statistics its analysis made.
#pragma once

#include <sys/types.h>

#include <string>

#include "command/wine/host_process.h"
#include "command/status/outcome.h"
#include "command/run/run_inputs.h"
#include "command/wine/statistics_store.h"
#include "command/wine/wine_prefix.h"

struct StatisticsStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  long long modified = 0, modifiedNs = 0, changed = 0, changedNs = 0;
  bool operator==(const StatisticsStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode &&
           modified == o.modified && modifiedNs == o.modifiedNs && changed == o.changed &&
           changedNs == o.changedNs;
  }
};

class Analysis {
 public:
  // Waits for the lock alone, then puts the prefix's file aside.
  Outcome Begin(const WinePrefix& prefix);

  // The module's Analyze on decoded (whose pixels go into the request).
  // Done also when the user chose an apply in the dialog instead: then
  // otherMode() is true.
  Outcome Run(HostProcess* host, const std::string& path, Decoded* decoded, bool dialog,
              const std::string& maskPath);
  bool otherMode() const { return otherMode_; }
  // Done, but the module ran no pass and left the statistics file as it was
  // (in a host it runs nothing in): nothing is kept.
  bool noPass() const { return noPass_; }

  // The new statistics kept: copied to statsFile first (none: no copy; not
  // after an apply chosen in the dialog, nor when no pass ran), so a copy that fails gives the
  // prefix's old file back too.
  Outcome Keep(const std::string& statsFile);

 private:
  WinePrefix prefix_;
  StatisticsLock lock_;
  LentStatistics before_;
  StatisticsStamp stamp_;  // the prefix's file before the run
  bool otherMode_ = false;
  bool noPass_ = false;
};
