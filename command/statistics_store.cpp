// statistics_store.cpp - the checks read the seed slot where the module's
// placement puts it; the copies go through a hidden temporary file.
#include "command/statistics_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "command/output_files.h"
#include "command/signals.h"
#include "stats/statistics_file.h"

namespace {

// Reads, checks, copies and guards the statistics file of a Wine prefix. ReadHead and
// WriteAtomically move the bytes for the check and the copies; StatisticsLock makes runs take
// turns through flock on a file beside it. LentStatistics keeps the prefix's own file in memory
// while another takes its place, and writes it back from there; it takes no lock itself.
bool ReadHead(const std::string& path, std::vector<char>* bytes, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read the statistics file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // A folder opens for reading without complaint and only read() would fail, so it is told apart
  // here.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *error = "cannot read the statistics file " + path + ": it is a folder";
    return false;
  }
  bytes->assign(kStatisticsFileBytes, 0);
  std::size_t have = 0;
  // read() may return less than asked, so it is repeated until the head is full. An error or an
  // early end leaves the loop and is reported as a short file; bytes beyond the head are ignored.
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

bool WriteAtomically(const std::string& to, const std::vector<char>& bytes, std::string* error) {
  TemporaryOutput temporary;
  if (!temporary.Create(to, error)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(temporary.descriptor(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "cannot write " + to + ": " + std::strerror(errno);
      // Leaving before Commit means `to` has not been replaced.
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return temporary.Commit(error);
}

}  // namespace

bool CheckStatisticsFile(const std::string& path, std::string* error) {
  std::vector<char> bytes;
  if (!ReadHead(path, &bytes, error)) return false;
  // The seed slot, little-endian as the file is.
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) +
                   4 * PlacementSlot(kArrayRed, kSeedEntry);
  // Built by shifts, so the result does not depend on the machine's byte order: bytes 00 00 80 3F
  // give 0x3F800000, which is 1.0 as a float.
  std::uint32_t word = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                       static_cast<std::uint32_t>(at[2]) << 16 |
                       static_cast<std::uint32_t>(at[3]) << 24;
  float slot;
  std::memcpy(&slot, &word, sizeof slot);
  std::uint32_t seed = 0;
  if (!SeedOfSlot(slot, &seed)) {
    *error = "the statistics file " + path + " is damaged or not one that analyze wrote";
    return false;
  }
  return true;
}

bool CopyStatistics(const std::string& from, const std::string& to, std::string* error) {
  std::vector<char> bytes;
  // The target is not touched unless the source was read whole.
  return ReadHead(from, &bytes, error) && WriteAtomically(to, bytes, error);
}

StatisticsLock::~StatisticsLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) close(fd_);
}

bool StatisticsLock::Take(const WinePrefix& prefix, bool exclusive, std::string* error) {
  std::string path = prefix.statistics + ".lock";
  // Without O_CLOEXEC a program started meanwhile would inherit the descriptor and could keep the
  // lock held after this object is gone.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return false;
  }
  int kind = exclusive ? LOCK_EX : LOCK_SH;
  // Tried without blocking first, so the waiting message appears only when another run really
  // holds the lock.
  if (flock(fd_, kind | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) {
    *error = "cannot lock " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fprintf(
      stderr,
      "orvane: waiting for another run in the Wine prefix %s to finish with its statistics file\n",
      prefix.path.c_str());
  // This flock blocks; a signal handler can interrupt it with EINTR, and then either a stop ends
  // the wait or it starts again.
  while (flock(fd_, kind) != 0) {
    if (errno != EINTR) {
      *error = "cannot lock " + path + ": " + std::strerror(errno);
      return false;
    }
    if (StopSignal() != 0) {
      error->clear();
      return false;
    }
  }
  return true;
}

bool LentStatistics::Lend(const std::string& file, const WinePrefix& prefix, std::string* error) {
  PutAside(prefix);
  // PutAside marks the file as lent. That is withdrawn until the copy has succeeded, as after a
  // failed copy there is nothing to give back.
  lent_ = false;
  if (!CopyStatistics(file, statistics_, error)) return false;
  lent_ = true;
  return true;
}

void LentStatistics::PutAside(const WinePrefix& prefix) {
  statistics_ = prefix.statistics;
  own_.clear();
  hadOwn_ = false;
  wasAbsent_ = false;
  // Kept byte for byte, even a file Apply could not read; what is not a
  // regular file of a sensible size is neither kept nor, later, removed.
  constexpr off_t kMostKeptBytes = 1 << 20;
  struct stat st {};
  if (stat(statistics_.c_str(), &st) != 0) {
    // Only ENOENT proves there was no file. After any other error both flags stay false and
    // GiveBack leaves the path alone.
    wasAbsent_ = errno == ENOENT;
  } else if (S_ISREG(st.st_mode) && st.st_size <= kMostKeptBytes) {
    // O_NONBLOCK keeps open() from hanging should a FIFO have taken the path since stat().
    int fd = open(statistics_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    own_.resize(static_cast<std::size_t>(st.st_size));
    // Only a complete read counts, so a partial copy is never written back.
    hadOwn_ = fd >= 0 && read(fd, own_.data(), own_.size()) == static_cast<ssize_t>(own_.size());
    if (fd >= 0) close(fd);
  }
  lent_ = true;
}

void LentStatistics::GiveBack() {
  if (!lent_) return;
  // Cleared first, so the destructor does nothing after an explicit GiveBack.
  lent_ = false;
  std::string ignored;
  if (hadOwn_) {
    WriteAtomically(statistics_, own_, &ignored);
  } else if (wasAbsent_) {
    // Nothing was here before the lending, so whatever file the run left is removed.
    unlink(statistics_.c_str());
  }
}
