// output_files.cpp - checks over stat() and access(), mkstemp and rename.
#include "command/output_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "command/paths.h"

namespace {

// Checks the planned outputs before they are written, then carries each one through a temporary
// file. CheckOutputs returns the first problem as a message, or an empty string when there is
// none. A TemporaryOutput goes from Create, which opens a hidden file in the output's own folder,
// to Commit, which renames it over the output in one step; Discard removes a file that was not
// committed.
constexpr std::size_t kLongestName = 255;
constexpr char kTemporaryTail[] = ".orvane-XXXXXX";

mode_t NewFileMode() {
  // Read once: umask() sets as it reads, so it is not for threads.
  static const mode_t mode = [] {
    // The call returns the old mask, which the next line puts back; a mask of 027 gives files mode
    // 0640.
    mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool SameInode(const std::string& a, const std::string& b) {
  struct stat x {};
  struct stat y {};
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  // The inode test sees through hard and symbolic links but needs both files to exist; the key
  // also matches names that do not exist yet.
  return SameInode(a, b) || EntryKey(a) == EntryKey(b);
}

std::string CheckOutputs(const std::vector<Job>& jobs, const std::vector<std::string>& readOnly,
                         const std::string& statisticsFile) {
  // The result is dropped: this call fills the cached mode, so a later Create does not touch the
  // umask.
  NewFileMode();
  std::map<std::string, std::size_t> seen;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const std::string& out = jobs[j].output;
    if (IsFolder(out)) return "cannot write " + out + ": it is a folder";
    std::string folder = FolderOf(out);
    if (!IsFolder(folder)) return "cannot write " + out + ": there is no folder " + folder;
    // Creating the temporary file and renaming it need write and search permission on the folder,
    // whatever the mode of an existing output.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
      return "cannot write " + out + ": the folder " + folder + " is not writable";
    }
    for (const std::string& in : readOnly) {
      if (!in.empty() && SameFile(out, in)) {
        return "the output " + out + " would replace the input " + in +
               "; inputs are never changed";
      }
    }
    if (SameFile(out, statisticsFile)) {
      return "the output " + out + " is the Wine prefix's statistics file";
    }
    std::string key = EntryKey(out);
    // emplace keeps an existing entry, so on a clash at->second is the earlier job's index.
    auto [at, fresh] = seen.emplace(key, j);
    if (!fresh) {
      return "the results of " + jobs[at->second].input + " and " + jobs[j].input +
             " would both be " + out + "; give the inputs different names";
    }
  }
  return "";
}

std::string TemporaryPattern(const std::string& output) {
  std::string name = BaseName(output);
  // 255 less the leading dot and the 14 bytes of the tail leaves 240 bytes for the name.
  std::size_t room = kLongestName - 1 - (sizeof kTemporaryTail - 1);
  if (name.size() > room) {
    name.resize(room);
    // Not in the middle of a UTF-8 sequence.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) {
      name.pop_back();
    }
    if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80) != 0) name.pop_back();
  }
  std::string folder = FolderOf(output);
  std::string hidden = "." + name + kTemporaryTail;
  return folder == "." && output.find('/') == std::string::npos
             ? hidden
             : (folder == "/" ? "/" : folder + "/") + hidden;
}

bool TemporaryOutput::Create(const std::string& output, std::string* error) {
  Discard();
  output_ = output;
  std::string pattern = TemporaryPattern(output);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkostemp writes the chosen name over the X's in the buffer, so path_ is taken from it
  // afterwards.
  fd_ = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot write " + output + ": " + std::strerror(errno);
    return false;
  }
  path_ = buffer.data();
  // mkostemp creates the file with mode 0600; this gives it the mode an ordinary new file would
  // have.
  fchmod(fd_, NewFileMode());
  return true;
}

bool TemporaryOutput::Commit(std::string* error) {
  if (fd_ >= 0) {
    // Closing comes before the rename because close can still report a failed write, and the old
    // output must then stay.
    if (close(fd_) != 0) {
      fd_ = -1;
      *error = "cannot write " + output_ + ": " + std::strerror(errno);
      Discard();
      return false;
    }
    fd_ = -1;
  }
  if (rename(path_.c_str(), output_.c_str()) != 0) {
    *error = "cannot write " + output_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  // With the path forgotten, a later Discard has nothing to unlink.
  path_.clear();
  return true;
}

void TemporaryOutput::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}
