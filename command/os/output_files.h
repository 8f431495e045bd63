// output_files.h - what the outputs of a run may be, checked before any run,
// the hidden temporary file each one is written to first, and the ones runs
// that were killed left behind.
//
// An output never replaces an input (under any name: a link, another
// spelling), nor the Wine prefix's statistics file, nor another output of the
// same run; its folder must exist and be writable. What lies at its path is
// taken as cp takes it: a new name, or a regular file the user may write
// (which keeps its permissions); a symbolic link is written through to its
// target, unless another user made it in a sticky folder anyone may write
// (link_walk.h); a folder, a device, a FIFO, a socket or a dangling link is
// refused. A result is written to `.NAME.orvane-XXXXXX` beside NAME (beside
// a link's target), a name that is hidden and ends in no image extension,
// and renamed over NAME only once it was written whole, and only over the
// file (or the free name) that the check saw: the folder is held open from
// the temporary file's making, and a link or a file put at the name while
// the module ran fails the output instead of redirecting it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/status/outcome.h"

struct Job {
  std::string input;   // as typed
  std::string output;  // as typed (or the out-dir joined with the input's name)
};

// Done when every output can be written; failed with one line naming the
// first problem; stopped when a stop signal (asked between lookups) ended
// the check.
// readOnly: every file the run reads (images, masks, lists, statistics files).
// Linear in the names: each is looked at once.
Outcome CheckOutputs(const std::vector<Job>& jobs, const std::vector<std::string>& readOnly,
                     const std::string& statisticsFile);

// Where a result for output is written: a symbolic link's final target,
// otherwise output itself.
std::string WrittenPath(const std::string& output);

// Whether two paths name one existing file (same device and inode, links
// followed) or one entry (the same folder and name).
bool SameFile(const std::string& a, const std::string& b);

// folder and every folder above it that is missing, as mkdir -p; each one
// made is added to made (outermost first) when made is given. 0, or the
// errno of the first part that could not be made, *failed naming it.
int MakeFolderPath(const std::string& folder, std::vector<std::string>* made, std::string* failed);

class TemporaryOutput {
 public:
  TemporaryOutput() = default;
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  ~TemporaryOutput() { Discard(); }

  // What Create does when output's folder has gone: an image's result
  // makes it again, since another run into the same --out-dir takes away
  // the folders it made when it wrote nothing there, maybe while this run is
  // still to write its first; other files fail.
  enum class GoneFolder { kFail, kMakeAgain };
  // Creates the hidden file beside output, readable as a new file would be
  // under the umask. False with one line.
  bool Create(const std::string& output, std::string* error,
              GoneFolder gone = GoneFolder::kFail);
  // Moves it over the output. False with one line, the file removed.
  bool Commit(std::string* error);
  // Removes it, when it is still there.
  void Discard();

  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  std::string output_;
  std::string path_;
  int fd_ = -1;
  int lock_ = -1;  // holds the file's flock from its making to its rename
  // What the commit replaces: the entry name_ in the folder held open, and
  // the file it held when it was checked (or none).
  int folder_ = -1;
  std::string name_;
  std::string temporaryName_;
  std::string checkedAs_;
  bool replaces_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Hidden temporary files of ours in the outputs' folders that no run holds
// (a run killed while it wrote leaves its own): each removed, and named in
// one line on stderr. A run's own files are locked from their making to
// their rename, so a live run's are never taken for orphans.
void RemoveOrphanedTemporaries(const std::vector<Job>& jobs);

// Whether the file system that holds path has no room left: libvips says
// "write failed", or gives no reason, when a disk is full.
bool NoRoomLeft(const std::string& path);

// The hidden name for output's temporary file, before mkstemp fills in the
// XXXXXX; the name is cut (at a character boundary) to fit the folder's
// limit of 255 bytes.
std::string TemporaryPattern(const std::string& output);

// Writes size bytes to fd whole, through short writes and signals: 0, or
// the errno that stopped it (ENOSPC for a write that took nothing).
int WriteAll(int fd, const void* data, std::size_t size);

// Writes a new file (never one that exists, never through a link), whole.
// False with one line in *error.
bool WriteNewFile(const std::string& path, const void* data, std::size_t size, std::string* error);
