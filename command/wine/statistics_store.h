// statistics_store.h - the prefix's statistics file as runs share it, and
// statistics files kept elsewhere (--stats).
//
// The module reads and writes only c:\e11hh33 of its prefix, so runs in one
// prefix take turns through a lock file beside it (flock): an analysis, and
// an apply that brings its own file, hold it alone; a plain apply holds it
// shared for its whole batch, so the targets never change under a batch.
// A run that has to wait says so once.
//
// What a run lends out or puts aside is journaled on disk beside the file,
// so a run killed on the way (kill -9, a crash) loses nothing: the next run
// that takes the lock finds the journal, puts the prefix's own file back
// first and says so in one line.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "command/status/outcome.h"
#include "command/wine/wine_prefix.h"
#include "record/statistics_record.h"

// The red, green and blue distributions a statistics file holds, read as
// Apply reads them (the record's own reading of its first 4096 bytes). False
// with one line naming the problem.
using StoredDistributions = std::array<ChannelDistribution, 3>;
bool ReadStoredDistributions(const std::string& path, StoredDistributions* stored,
                             std::string* error);

// A file Apply would take: exactly 4096 bytes (a longer one is refused, not
// cut), and a seed slot holding a whole number from 0 to 2^24 - 1. One line
// naming the problem otherwise.
bool CheckStatisticsFile(const std::string& path, std::string* error);

// Copies a statistics file (exactly 4096 bytes) to `to` atomically: a
// hidden temporary file beside it, renamed over it.
bool CopyStatistics(const std::string& from, const std::string& to, std::string* error);

class StatisticsLock {
 public:
  StatisticsLock() = default;
  StatisticsLock(const StatisticsLock&) = delete;
  StatisticsLock& operator=(const StatisticsLock&) = delete;
  ~StatisticsLock();

  // Waits for the lock, then puts back what a killed run left lent out:
  // done once it is held; failed with one line when it cannot be had;
  // stopped when a stop signal came while waiting.
  // Taken again, the lock held turns into the kind asked for (flock's
  // conversion, which lets go first: whatever was looked at under the old
  // kind is looked at again).
  Outcome Take(const WinePrefix& prefix, bool exclusive);

 private:
  Outcome Wait(int kind, const WinePrefix& prefix, bool* said);
  int fd_ = -1;
};

// Whether the prefix's statistics file is exactly what lending `file` would
// put in its place: a regular file of file's first 4096 bytes. Looked at
// under the lock.
bool PrefixHolds(const std::string& file, const WinePrefix& prefix);

class LentStatistics;

// The lock an apply holds for its whole batch, with file (--stats; empty:
// none) in the prefix's place. Runs share it when the prefix already holds
// file's bytes, as after an analysis that kept them in file: the exclusive
// lock is only for putting other bytes in. In a user's prefix those are lent
// (LentStatistics) and the run holds it alone, as the prefix's own file must
// come back; in a node's copy of a prefix (prefix.nodeCopy), whose file is
// nobody's own, they are put in and left there, and the run goes on sharing,
// so the tasks on a node given one file run side by side. Failed with one
// line; stopped as Take is.
Outcome TakeForApply(const std::string& file, const WinePrefix& prefix, StatisticsLock* lock,
                     LentStatistics* lent);

// The journal beside the prefix's statistics file: a copy of the prefix's own
// file while another is in its place or a run may replace it, or a marker
// that there was none.
std::string OwnStatisticsJournal(const WinePrefix& prefix);
std::string NoStatisticsJournal(const WinePrefix& prefix);

// Puts the prefix's own file back from a journal a killed run left; true
// when there was one (*error says what failed, if anything did). Only under
// the exclusive lock.
bool RecoverLentStatistics(const WinePrefix& prefix, std::string* error);

// While an apply runs on a file of the user's: the prefix's own statistics
// are put aside and given back afterwards, exactly as they were (or absent).
// An analysis puts them aside too: the module writes its file after its
// pause without looking at the abort test, so a stopped or failed analysis
// must give the old file back itself; KeepNew ends the lending once it
// succeeded. Both hold the exclusive lock; the journal is written before the
// prefix's file changes, so a failure to write it (a full disk) fails the
// run with the prefix as it was.
class LentStatistics {
 public:
  LentStatistics() = default;
  LentStatistics(const LentStatistics&) = delete;
  LentStatistics& operator=(const LentStatistics&) = delete;
  ~LentStatistics() { GiveBack(); }
  bool Lend(const std::string& file, const WinePrefix& prefix, std::string* error);
  bool PutAside(const WinePrefix& prefix, std::string* error);
  void KeepNew();
  void GiveBack();

 private:
  WinePrefix prefix_;
  bool lent_ = false;
};
