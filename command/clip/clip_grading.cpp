// clip_grading.cpp - ffprobe and ffmpeg through HelperProcess; the LUT's
// private folder in $TMPDIR, and those killed runs left.
#include "command/clip/clip_grading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/grade/cube_lut.h"
#include "command/os/held_entries.h"
#include "command/os/helper_process.h"
#include "command/os/paths.h"
#include "command/os/write_output.h"
#include "command/status/status_printer.h"

namespace {

// Reads, samples and grades a video clip by running ffprobe and ffmpeg as child processes. Probing
// comes first, because the ClipInfo it fills gives sampling its frame size and count and gives
// encoding its choice of encoder. The look then comes from the caller, and encoding writes it to a
// locked temporary folder that ffmpeg reads from. All three steps look at the helper's first error
// line even after a good exit, and partialOk decides whether damage ends the work or becomes a
// note.
constexpr char kLutFolderPrefix[] = "orvane-lut-";
constexpr char kLutName[] = "look.cube";

// The fallback covers a helper that failed without a usable error line, so a message doesn't end
// in an empty cause.
std::string Reason(const HelperProcess& helper, const std::string& path,
                   const std::string& fallback) {
  std::string said = FfmpegReason(helper.FirstError(), path);
  return said.empty() ? fallback : said;
}

// An unset, empty or relative TMPDIR gives /tmp, so the LUT's path is absolute whatever the
// working directory.
std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

// The LUT ffmpeg reads: a plainly named file in a folder of this run's own,
// locked while it is.
class PrivateLut {
 public:
  // The order matters: rmdir needs an empty folder, and the lock goes last so that another run's
  // clean-up cannot claim the folder while it is being taken down. Each member keeps its empty
  // value until its step is done, so a Write that stopped early is undone only as far as it got.
  ~PrivateLut() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    if (held_ >= 0) close(held_);
  }
  bool Write(const Look& look, CubeValues values, std::string* error) {
    std::string place = TempFolder();
    // Clearing up before making the new folder means each encoding also removes what killed runs
    // left in the same place.
    RemoveOrphanedLutFolders(place);
    // MakeHeldFolder works on this buffer in place, which is why the folder's name is read back
    // from pattern afterwards.
    std::string pattern = place + "/" + kLutFolderPrefix + "XXXXXX";
    int made = MakeHeldFolder(pattern.data(), &held_);
    if (made != 0) {
      *error = "cannot make a folder for the LUT in " + place + ": " +
               (made == kHeldFolderTakenEachTime ? "other runs took it each time"
                                                 : std::strerror(made));
      return false;
    }
    folder_ = pattern;
    std::string file = folder_ + "/" + kLutName;
    // A 3D look is its own grid; a 1D one its tables, written for the
    // reader ffmpeg is on this clip.
    if (!(look.threeD() ? WriteLookFile(file, look, "orvane", error)
                        : WriteCubeFile(file, look.tables, "orvane", error, 0, values))) {
      return false;
    }
    path_ = file;
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  int held_ = -1;
};

// Called only where partialOk is false, since the message offers the option that would let the
// clip through.
Outcome Damaged(const std::string& path, const std::string& why) {
  return Outcome::Failed("cannot read " + path + ": " + why +
                         " (--partial-clip grades the frames it has)");
}

}  // namespace

// Clean-up is best effort: a folder that cannot be opened, belongs to someone else or is locked is
// passed over without an error. The descriptor opened here serves the ownership check, the lock
// and the deletions, so they all act on the same folder even if its name changes meanwhile.
void RemoveOrphanedLutFolders(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    // The size less one leaves out the terminating zero, making this a test of the prefix and not
    // of the whole name.
    if (std::strncmp(entry->d_name, kLutFolderPrefix, sizeof kLutFolderPrefix - 1) != 0) continue;
    // O_NOFOLLOW and O_DIRECTORY turn away a symbolic link or a plain file that happens to carry
    // the prefix.
    int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Unlocked: no run holds it (a run locks its own before it writes in
    // it, and makes another when this one took the name first).
    if (fstat(fd, &st) == 0 && st.st_uid == getuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(fd, dirfd(dir), entry->d_name)) {
      unlinkat(fd, kLutName, 0);
      // WriteCubeFile's own hidden file, when the kill came while it wrote.
      if (DIR* inside = fdopendir(dup(fd))) {
        while (dirent* e = readdir(inside)) {
          if (e->d_name[0] == '.' && std::strstr(e->d_name, ".orvane-") != nullptr) {
            unlinkat(fd, e->d_name, 0);
          }
        }
        closedir(inside);
      }
      // This removes only an empty folder, so one holding any other file stays.
      unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR);
    }
    close(fd);
  }
  closedir(dir);
}

// Alpha must exceed 128: values 0, 128, 129 and 255 give 0, 0, 255 and 255. When no pixel passes,
// the result is empty instead of all zeros, and SampleClip then hands SampleInto a null selection.
std::vector<std::uint8_t> OpaqueSelection(const std::uint8_t* rgba, std::size_t pixels) {
  std::vector<std::uint8_t> selection(pixels);
  bool any = false;
  for (std::size_t i = 0; i < pixels; ++i) {
    bool in = rgba[i * 4 + 3] > 128;
    selection[i] = in ? 255 : 0;
    any = any || in;
  }
  if (!any) selection.clear();
  return selection;
}

Outcome ProbeClip(const std::string& path, bool partialOk, ClipInfo* info) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return Outcome::Failed("cannot read " + path + ": " + std::strerror(errno));
  }
  // A folder, pipe or device is refused before ffprobe starts; stat follows links, so a link to a
  // regular file passes.
  if (!S_ISREG(st.st_mode)) return Outcome::Failed("cannot read " + path + ": not a regular file");
  HelperProcess probe;
  std::string error;
  if (!probe.Start(ProbeArguments(path), &error)) return Outcome::Failed(error);
  std::string text, line;
  while (probe.ReadLine(&line) == HelperProcess::Read::kData) text += line + "\n";
  bool exited = probe.Wait();
  // Asked before the exit status, since a stopped helper would otherwise be reported as an
  // unreadable clip.
  if (probe.stopped()) return Outcome::Stopped();
  if (!exited) {
    std::string refused = ProbeFailure(probe.FirstError());
    return Outcome::Failed("cannot read " + path + ": " +
                           (refused.empty() ? Reason(probe, path, "ffprobe cannot read it") : refused));
  }
  std::string why;
  if (!ParseProbe(text, info, &why)) return Outcome::Failed("cannot read " + path + ": " + why);
  // Tested ahead of the error line, so a clip that is both cut short and complained about is
  // described by its frame counts.
  if (EndsEarly(*info)) {
    std::string count = std::to_string(info->frames) + " of the " +
                        std::to_string(info->statedFrames) + " frames it states";
    if (!partialOk) return Damaged(path, "it is cut short: it holds " + count);
    Status().Note(path, "it is cut short: " + count + " are graded");
  } else if (!probe.FirstError().empty()) {
    std::string said = Reason(probe, path, "");
    if (!partialOk) return Damaged(path, "it is damaged: " + said);
    Status().Note(path, "it is damaged (" + said + "): what ffmpeg can read of it is graded");
  }
  std::string hdr = HdrTransfer(*info);
  if (!hdr.empty()) {
    Status().Note(path, "it is HDR (" + hdr + "): its frames are graded on their code values, "
                        "the result keeps its depth and HDR tags");
  }
  return Outcome::Done();
}

Outcome SampleClip(const std::string& path, const ClipInfo& info, bool partialOk,
                   StandIn* standIn, long long* frames) {
  // A clip with fewer than kClipFrames frames plans for just those it has; a count of 0 plans for
  // kClipFrames, and the loop below finds out how many arrive.
  long long planned = info.frames > 0 && info.frames < kClipFrames ? info.frames : kClipFrames;
  std::vector<ImageSize> sizes(static_cast<std::size_t>(planned), ImageSize{info.width, info.height});
  StandIn s = LayOutStandIn(SeriesGrid(sizes), sizes.size());
  HelperProcess ffmpeg;
  std::string error;
  if (!ffmpeg.Start(SampleArguments(path, info, planned), &error)) return Outcome::Failed(error);
  std::uint32_t planes = info.alpha ? 4 : 3;
  // Widening before the multiplication keeps the product out of 32-bit arithmetic. At 1920 x 1080
  // a frame is 6,220,800 bytes, or 8,294,400 with alpha.
  std::size_t pixels = static_cast<std::size_t>(info.width) * info.height;
  std::vector<std::uint8_t> frame(pixels * planes);
  long long got = 0;
  while (got < planned) {
    std::size_t n = 0;
    HelperProcess::Read r = ffmpeg.ReadExactly(frame.data(), frame.size(), &n);
    if (r == HelperProcess::Read::kStopped) return Outcome::Stopped();
    if (r == HelperProcess::Read::kEnd) break;
    std::vector<std::uint8_t> opaque;
    if (info.alpha) opaque = OpaqueSelection(frame.data(), pixels);
    SampleInto(&s, static_cast<std::size_t>(got), frame.data(), info.width, info.height, planes,
               opaque.empty() ? nullptr : opaque.data());
    ++got;
  }
  // Enough frames: what ffmpeg would still decode is not needed.
  bool whole = got < planned ? ffmpeg.Wait() : (ffmpeg.Kill(), true);
  if (ffmpeg.stopped()) return Outcome::Stopped();
  if (!whole || got == 0) {
    return Outcome::Failed(
        "cannot read " + path + ": " +
        Reason(ffmpeg, path, got == 0 ? "ffmpeg decoded no frame of it" : "ffmpeg failed"));
  }
  if (!partialOk && !ffmpeg.FirstError().empty()) {
    return Damaged(path, "it is damaged: " + Reason(ffmpeg, path, ""));
  }
  *standIn = got == planned ? std::move(s) : KeepFirstImages(s, static_cast<std::size_t>(got));
  *frames = got;
  return Outcome::Done();
}

// Returns -1 for any other line or an unknown duration. With 10 seconds, out_time_us=2500000 gives
// 0.25; a time past the end is held at 1.
double ProgressFraction(const std::string& line, double seconds) {
  const char key[] = "out_time_us=";
  if (line.compare(0, sizeof key - 1, key) != 0 || seconds <= 0) return -1;
  double us = std::atof(line.c_str() + sizeof key - 1);
  if (us < 0) return -1;
  double f = us / 1e6 / seconds;
  return f > 1 ? 1 : f;
}

// Wraps the 1D tables as a Look so that both kinds take the same path below.
Outcome EncodeClip(const std::string& path, const ClipInfo& info, const LevelTables& tables,
                   bool partialOk, const std::string& output) {
  return EncodeClip(path, info, TablesLook(tables), partialOk, output);
}

Outcome EncodeClip(const std::string& path, const ClipInfo& info, const Look& look,
                   bool partialOk, const std::string& output) {
  const ClipFormat* format = ClipOutputFormat(output);
  if (format == nullptr) {
    return Outcome::Failed("cannot write " + output + ": a clip is written as " +
                           ClipOutputExtensions());
  }
  EncoderChoice choice = ChooseEncoder(info, *format);
  if (info.alpha && !choice.keepsAlpha) {
    // Adding 1 to the extension skips its dot.
    Status().Note(path, "an " + std::string(format->extension + 1) +
                            " holds no transparency: it is left out (.mov, .mkv and .webm keep it)");
  }
  if (!info.coverStreams.empty() && !CoversKept(*format)) {
    Status().Note(path, "its cover art is left out: an " + std::string(format->extension + 1) +
                            " keeps none (.mp4 and .mov keep it)");
  }
  if (info.attachments && format->container != Container::kMatroska) {
    Status().Note(path, "its attachments (fonts, covers) are left out: only an .mkv holds them");
  }
  if (choice.width != info.width || choice.height != info.height) {
    std::string chroma = choice.pixelFormat.find("420") != std::string::npos ? "4:2:0" : "4:2:2";
    Status().Note(path, std::to_string(info.width) + " x " + std::to_string(info.height) +
                            " has an odd side, which " + chroma + " does not take: the result is " +
                            std::to_string(choice.width) + " x " + std::to_string(choice.height) +
                            ", a black edge added");
  }
  std::string error;
  // Declared outside the callback so that the LUT and its lock outlast the ffmpeg run that reads
  // it.
  PrivateLut lut;
  if (!lut.Write(look, choice.interpolates ? CubeValues::kExact : CubeValues::kForLevelLookUp,
                 &error)) {
    return Outcome::Failed(error);
  }
  const std::string& lutPath = lut.path();
  return WriteOutput(
      output,
      [&](TemporaryOutput* into) {
        HelperProcess ffmpeg;
        if (!ffmpeg.Start(EncodeArguments(path, info, lutPath, *format, into->path(), look.threeD()), &error)) {
          return Outcome::Failed(error);
        }
        auto started = std::chrono::steady_clock::now();
        std::string line;
        HelperProcess::Read r;
        long long encoded = 0;
        while ((r = ffmpeg.ReadLine(&line)) == HelperProcess::Read::kData) {
          // The latest count is kept for the damage note after the loop.
          if (line.rfind("frame=", 0) == 0) encoded = std::atoll(line.c_str() + 6);
          double done = ProgressFraction(line, info.seconds);
          // Skips lines without a time and also a fraction of 0, which the estimate below divides
          // by. At 0.25 done after 5 seconds, 5 / 0.25 * 0.75 leaves 15 seconds.
          if (done <= 0) continue;
          double elapsed =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
          char text[160];
          std::snprintf(text, sizeof text, "grading the clip: %.0f %% done, about %.0f s left",
                        done * 100, elapsed / done * (1 - done));
          Status().Progress(text);
        }
        // Wait is reached only when the output ended normally; any other end of the loop counts as
        // unfinished.
        bool finished = r == HelperProcess::Read::kEnd && ffmpeg.Wait();
        // Ends the progress line before any outcome or note can be reported.
        Status().EndProgress();
        if (ffmpeg.stopped()) return Outcome::Stopped();
        if (!finished) {
          return Outcome::Failed("cannot grade " + path + ": " +
                                 Reason(ffmpeg, path, "ffmpeg failed"));
        }
        // ffmpeg ends with 0 over frames it could not decode; it said so.
        if (!ffmpeg.FirstError().empty()) {
          std::string said = Reason(ffmpeg, path, "");
          if (!partialOk) return Damaged(path, "it is damaged: " + said);
          Status().Note(path, "it is damaged (" + said + "): " + std::to_string(encoded) +
                                  " of " +
                                  std::to_string(info.statedFrames > 0 ? info.statedFrames
                                                                       : info.frames) +
                                  " frames are graded");
        }
        return Outcome::Done();
      },
      TemporaryOutput::GoneFolder::kMakeAgain);
}
