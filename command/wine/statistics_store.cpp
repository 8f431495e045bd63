// statistics_store.cpp - a file's first 4096 bytes read here and taken
// apart by the record's reading, the one Apply uses; the copies go through a
// hidden temporary file.
#include "command/wine/statistics_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "command/os/output_files.h"
#include "command/os/paths.h"
#include "command/os/signals.h"
#include "command/status/status_printer.h"

namespace {

bool ReadHead(const std::string& path, StatisticsBytes* bytes, std::string* error) {
  // Without waiting in open for a FIFO's writer; only a regular file is read.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "cannot read the statistics file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "cannot read the statistics file " + path + ": " +
             (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    return false;
  }
  // Exactly the record: a longer file is no statistics file either, and a
  // copy of its head would cut it.
  if (st.st_size != static_cast<off_t>(kStatisticsFileBytes)) {
    close(fd);
    *error = "the statistics file " + path + " is damaged or not one that analyze wrote (" +
             std::to_string(st.st_size) + " bytes, not " + std::to_string(kStatisticsFileBytes) +
             ")";
    return false;
  }
  bytes->fill(0);
  std::size_t have = 0;
  while (have < bytes->size()) {
    ssize_t got = read(fd, bytes->data() + have, bytes->size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  close(fd);
  if (have < bytes->size()) {
    *error = "the statistics file " + path + " is damaged or not one that analyze wrote (" +
             std::to_string(have) + " bytes, not " + std::to_string(kStatisticsFileBytes) + ")";
    return false;
  }
  return true;
}

bool WriteAtomically(const std::string& to, const char* bytes, std::size_t size,
                     std::string* error, bool lasting = false) {
  TemporaryOutput temporary;
  if (!temporary.Create(to, error)) return false;
  if (int failed = WriteAll(temporary.descriptor(), bytes, size); failed != 0) {
    *error = "cannot write " + to + ": " + std::strerror(failed);
    return false;
  }
  if (lasting && fsync(temporary.descriptor()) != 0) {
    *error = "cannot write " + to + ": " + std::strerror(errno);
    return false;
  }
  return temporary.Commit(error);
}

}  // namespace

bool ReadStoredDistributions(const std::string& path, StoredDistributions* stored,
                             std::string* error) {
  StatisticsBytes bytes;
  if (!ReadHead(path, &bytes, error)) return false;
  StatisticsRecord record;
  DecodeRecord(bytes, record);
  if (!UnmaskRecord(record, (*stored)[0], (*stored)[1], (*stored)[2])) {
    *error = "the statistics file " + path + " is damaged or not one that analyze wrote";
    return false;
  }
  return true;
}

bool CheckStatisticsFile(const std::string& path, std::string* error) {
  StoredDistributions unused;
  return ReadStoredDistributions(path, &unused, error);
}

bool CopyStatistics(const std::string& from, const std::string& to, std::string* error) {
  StatisticsBytes bytes;
  return ReadHead(from, &bytes, error) &&
         WriteAtomically(to, reinterpret_cast<const char*>(bytes.data()), bytes.size(), error);
}

StatisticsLock::~StatisticsLock() {
  if (fd_ >= 0) close(fd_);
}

Outcome StatisticsLock::Wait(int kind, const WinePrefix& prefix, bool* said) {
  std::string path = prefix.statistics + ".lock";
  if (flock(fd_, kind | LOCK_NB) == 0) return Outcome::Done();
  if (errno != EWOULDBLOCK) {
    return Outcome::Failed("cannot lock " + path + ": " + std::strerror(errno));
  }
  if (!*said) {
    Status().Notice("waiting for another run in the Wine prefix " + prefix.path +
                    " to finish with its statistics file");
    *said = true;
  }
  while (flock(fd_, kind) != 0) {
    if (errno != EINTR) {
      return Outcome::Failed("cannot lock " + path + ": " + std::strerror(errno));
    }
    if (StopSignal() != 0) return Outcome::Stopped();
  }
  return Outcome::Done();
}

Outcome StatisticsLock::Take(const WinePrefix& prefix, bool exclusive) {
  std::string path = prefix.statistics + ".lock";
  // Not through a link: whoever can write in the prefix could otherwise
  // have us create or lock a file anywhere.
  if (fd_ < 0) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  }
  if (fd_ < 0) {
    return Outcome::Failed(
        "cannot open the lock file " + path + ": " +
        (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno)));
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    return Outcome::Failed("cannot use the lock file " + path + ": it is not a regular file");
  }
  bool said = false;
  Outcome held = Wait(exclusive ? LOCK_EX : LOCK_SH, prefix, &said);
  if (!held.done()) return held;
  // The copies beside the prefix's file that a killed run was writing (the
  // lent file, the journal): a live run holds its own by a lock of their
  // own, so only those of dead runs go.
  RemoveOrphanedTemporaries({Job{"", prefix.statistics}});
  // A journal seen under any lock was left by a run that is gone: runs that
  // lend hold the lock alone. Putting it back needs the lock alone too.
  for (;;) {
    struct stat journal {};
    if (lstat(OwnStatisticsJournal(prefix).c_str(), &journal) != 0 &&
        lstat(NoStatisticsJournal(prefix).c_str(), &journal) != 0) {
      return Outcome::Done();
    }
    if (!exclusive && !(held = Wait(LOCK_EX, prefix, &said)).done()) return held;
    std::string failed;
    if (RecoverLentStatistics(prefix, &failed)) {
      if (!failed.empty()) return Outcome::Failed(failed);
      Status().Notice("a run that was killed had not given back the statistics file of the "
                      "Wine prefix " +
                      prefix.path + "; it is as it was before that run");
    }
    if (exclusive) return Outcome::Done();
    if (!(held = Wait(LOCK_SH, prefix, &said)).done()) return held;
  }
}

bool PrefixHolds(const std::string& file, const WinePrefix& prefix) {
  StatisticsBytes wanted;
  std::string unused;
  if (!ReadHead(file, &wanted, &unused)) return false;
  int fd = open(prefix.statistics.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              st.st_size == static_cast<off_t>(wanted.size());
  StatisticsBytes held;
  std::size_t have = 0;
  while (same && have < held.size()) {
    ssize_t got = read(fd, held.data() + have, held.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  close(fd);
  return same && have == held.size() && held == wanted;
}

Outcome TakeForApply(const std::string& file, const WinePrefix& prefix, StatisticsLock* lock,
                     LentStatistics* lent) {
  // Another run may put other bytes in between our putting them in and our
  // sharing; after a few rounds of that, the run keeps the lock alone.
  constexpr int kRoundsBeforeHoldingAlone = 3;
  for (int round = 0;; ++round) {
    Outcome held = lock->Take(prefix, false);
    if (!held.done()) return held;
    if (file.empty() || PrefixHolds(file, prefix)) return held;
    if (!(held = lock->Take(prefix, true)).done()) return held;
    std::string error;
    if (!prefix.nodeCopy) {
      if (!lent->Lend(file, prefix, &error)) return Outcome::Failed(error);
      return held;
    }
    if (!CopyStatistics(file, prefix.statistics, &error)) return Outcome::Failed(error);
    if (round + 1 == kRoundsBeforeHoldingAlone) return held;
  }
}

std::string OwnStatisticsJournal(const WinePrefix& prefix) {
  return prefix.statistics + ".orvane-own";
}

std::string NoStatisticsJournal(const WinePrefix& prefix) {
  return prefix.statistics + ".orvane-none";
}

namespace {

// A rename or an unlink in the folder made lasting, so the journal and the
// file it stands for never disagree after a power cut either.
void SyncFolderOf(const std::string& path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool Gone(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

bool RecoverLentStatistics(const WinePrefix& prefix, std::string* error) {
  error->clear();
  std::string own = OwnStatisticsJournal(prefix);
  std::string none = NoStatisticsJournal(prefix);
  struct stat st {};
  if (lstat(own.c_str(), &st) == 0) {
    // A rename needs no room: it works on a full disk.
    if (rename(own.c_str(), prefix.statistics.c_str()) != 0) {
      *error = "cannot put the Wine prefix's own statistics file back from " + own + ": " +
               std::strerror(errno);
      return true;
    }
    Gone(none);
    SyncFolderOf(prefix.statistics);
    return true;
  }
  if (lstat(none.c_str(), &st) == 0) {
    // There was none: what a run left in its place goes (unless it is a
    // folder or another thing that was never ours to remove).
    if (lstat(prefix.statistics.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !Gone(prefix.statistics)) {
      *error = "cannot remove " + prefix.statistics + ": " + std::strerror(errno);
      return true;
    }
    SyncFolderOf(prefix.statistics);
    if (!Gone(none)) {
      *error = "cannot remove " + none + ": " + std::strerror(errno);
      return true;
    }
    SyncFolderOf(prefix.statistics);
    return true;
  }
  return false;
}

bool LentStatistics::Lend(const std::string& file, const WinePrefix& prefix, std::string* error) {
  if (!PutAside(prefix, error)) return false;
  if (!CopyStatistics(file, prefix.statistics, error)) {
    GiveBack();
    return false;
  }
  return true;
}

bool LentStatistics::PutAside(const WinePrefix& prefix, std::string* error) {
  prefix_ = prefix;
  lent_ = false;
  const std::string& statistics = prefix.statistics;
  // A host killed in the module's write leaves its temporary file; under
  // Wine the module cannot tell it from a planted link, so it never removes
  // it and refuses to write. Here, under the lock, a regular one goes.
  struct stat left {};
  std::string temporary = statistics + ".new";
  if (lstat(temporary.c_str(), &left) == 0 && S_ISREG(left.st_mode)) unlink(temporary.c_str());
  // Kept byte for byte, even a file Apply could not read; what is not a
  // regular file of a sensible size is neither kept nor, later, removed.
  constexpr off_t kMostKeptBytes = 1 << 20;
  struct stat st {};
  if (stat(statistics.c_str(), &st) != 0) {
    if (errno != ENOENT) return true;
    std::string none = NoStatisticsJournal(prefix);
    int fd = open(none.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      *error = "cannot write " + none + ": " + std::strerror(errno);
      return false;
    }
    close(fd);
    SyncFolderOf(none);
    lent_ = true;
    return true;
  }
  if (!S_ISREG(st.st_mode)) return true;
  std::string journal = OwnStatisticsJournal(prefix);
  if (st.st_size > kMostKeptBytes) {
    // Too large to copy: the file itself goes aside under the journal's
    // name (a rename copies nothing and needs no room) and comes back so.
    if (rename(statistics.c_str(), journal.c_str()) != 0) {
      *error = "cannot put the Wine prefix's statistics file " + statistics + " aside: " +
               std::strerror(errno);
      return false;
    }
    SyncFolderOf(journal);
    lent_ = true;
    return true;
  }
  std::vector<char> own(static_cast<std::size_t>(st.st_size));
  int fd = open(statistics.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  int readError = fd < 0 ? errno : 0;
  std::size_t have = 0;
  while (fd >= 0 && have < own.size()) {
    ssize_t got = read(fd, own.data() + have, own.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readError = errno;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (fd >= 0) close(fd);
  // Never lent without its copy: the file would not come back.
  if (have < own.size()) {
    *error = "cannot read the Wine prefix's statistics file " + statistics + ": " +
             (readError != 0 ? std::strerror(readError) : "it changed while it was read");
    return false;
  }
  if (!WriteAtomically(journal, own.data(), own.size(), error, true)) return false;
  SyncFolderOf(journal);
  lent_ = true;
  return true;
}

void LentStatistics::KeepNew() {
  if (!lent_) return;
  lent_ = false;
  Gone(OwnStatisticsJournal(prefix_));
  Gone(NoStatisticsJournal(prefix_));
  SyncFolderOf(prefix_.statistics);
}

void LentStatistics::GiveBack() {
  if (!lent_) return;
  lent_ = false;
  std::string ignored;
  RecoverLentStatistics(prefix_, &ignored);
}
