// statistics_store.h - the prefix's statistics file as runs share it, and
// statistics files kept elsewhere (--stats).
//
// The module reads and writes only c:\e11hh33 of its prefix, so runs in one
// prefix take turns through a lock file beside it (flock): an analysis, and
// an apply that brings its own file, hold it alone; a plain apply holds it
// shared for its whole batch, so the targets never change under a batch.
// A run that has to wait says so once.
#pragma once

#include <string>
#include <vector>

#include "command/wine_prefix.h"

// A file Apply would take: at least 4096 bytes, and a seed slot holding a
// whole number from 0 to 2^24 - 1. One line naming the problem otherwise.
bool CheckStatisticsFile(const std::string& path, std::string* error);

// Copies a statistics file (its first 4096 bytes) to `to` atomically: a
// hidden temporary file beside it, renamed over it.
bool CopyStatistics(const std::string& from, const std::string& to, std::string* error);

class StatisticsLock {
 public:
  StatisticsLock() = default;
  StatisticsLock(const StatisticsLock&) = delete;
  StatisticsLock& operator=(const StatisticsLock&) = delete;
  ~StatisticsLock();

  // Waits for the lock; false with one line when it cannot be had or a stop
  // signal came while waiting (then *error is empty).
  bool Take(const WinePrefix& prefix, bool exclusive, std::string* error);

 private:
  int fd_ = -1;
};

// While an apply runs on a file of the user's: the prefix's own statistics
// are put aside and given back afterwards, exactly as they were (or absent).
// An analysis puts them aside too: the module writes its file after its
// pause without looking at the abort test, so a stopped analysis must give
// the old file back itself; KeepNew ends the lending once it succeeded.
class LentStatistics {
 public:
  ~LentStatistics() { GiveBack(); }
  bool Lend(const std::string& file, const WinePrefix& prefix, std::string* error);
  void PutAside(const WinePrefix& prefix);
  void KeepNew() { lent_ = false; }
  void GiveBack();

 private:
  std::string statistics_;
  bool lent_ = false;
  bool hadOwn_ = false;
  bool wasAbsent_ = false;
  std::vector<char> own_;
};
