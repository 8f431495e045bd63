// clip_grading.cpp - ffprobe and ffmpeg through HelperProcess.
#include "command/clip/clip_grading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/grade/cube_lut.h"
#include "command/os/helper_process.h"
#include "command/os/paths.h"
#include "command/os/write_output.h"
#include "command/status/status_printer.h"

namespace {

// ffmpeg's last word, without the "file:PATH: " it starts with when it is
// about the clip (the message names the clip already).
std::string Reason(const HelperProcess& helper, const std::string& path,
                   const std::string& fallback) {
  std::string said = helper.LastError();
  std::string head = FfmpegFile(path) + ": ";
  if (said.compare(0, head.size(), head) == 0) said = said.substr(head.size());
  return said.empty() ? fallback : said;
}

// The LUT ffmpeg reads: a plainly named file in a folder of this run's own.
class PrivateLut {
 public:
  ~PrivateLut() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  bool Write(const LevelTables& tables, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") +
                          "/orvane-lut-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = "cannot make a folder for the LUT in " + FolderOf(pattern) + ": " +
               std::strerror(errno);
      return false;
    }
    folder_ = pattern;
    std::string file = folder_ + "/look.cube";
    if (!WriteCubeFile(file, tables, "orvane", error)) return false;
    path_ = file;
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace

Outcome ProbeClip(const std::string& path, ClipInfo* info) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return Outcome::Failed("cannot read " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return Outcome::Failed("cannot read " + path + ": not a regular file");
  HelperProcess probe;
  std::string error;
  if (!probe.Start(ProbeArguments(path), &error)) return Outcome::Failed(error);
  std::string text, line;
  while (probe.ReadLine(&line) == HelperProcess::Read::kData) text += line + "\n";
  bool exited = probe.Wait();
  if (probe.stopped()) return Outcome::Stopped();
  if (!exited) {
    return Outcome::Failed("cannot read " + path + ": " +
                           Reason(probe, path, "ffprobe cannot read it"));
  }
  std::string why;
  if (!ParseProbe(text, info, &why)) return Outcome::Failed("cannot read " + path + ": " + why);
  return Outcome::Done();
}

Outcome SampleClip(const std::string& path, const ClipInfo& info, StandIn* standIn,
                   long long* frames) {
  long long planned = info.frames > 0 && info.frames < kClipFrames ? info.frames : kClipFrames;
  std::vector<ImageSize> sizes(static_cast<std::size_t>(planned), ImageSize{info.width, info.height});
  StandIn s = LayOutStandIn(SeriesGrid(sizes), sizes.size());
  HelperProcess ffmpeg;
  std::string error;
  if (!ffmpeg.Start(SampleArguments(path, info, planned), &error)) return Outcome::Failed(error);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(info.width) * info.height * 3);
  long long got = 0;
  while (got < planned) {
    std::size_t n = 0;
    HelperProcess::Read r = ffmpeg.ReadExactly(frame.data(), frame.size(), &n);
    if (r == HelperProcess::Read::kStopped) return Outcome::Stopped();
    if (r == HelperProcess::Read::kEnd) break;
    SampleInto(&s, static_cast<std::size_t>(got), frame.data(), info.width, info.height, 3,
               nullptr);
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
  *standIn = got == planned ? std::move(s) : KeepFirstImages(s, static_cast<std::size_t>(got));
  *frames = got;
  return Outcome::Done();
}

double ProgressFraction(const std::string& line, double seconds) {
  const char key[] = "out_time_us=";
  if (line.compare(0, sizeof key - 1, key) != 0 || seconds <= 0) return -1;
  double us = std::atof(line.c_str() + sizeof key - 1);
  if (us < 0) return -1;
  double f = us / 1e6 / seconds;
  return f > 1 ? 1 : f;
}

Outcome EncodeClip(const std::string& path, const ClipInfo& info, const LevelTables& tables,
                   const std::string& output) {
  const ClipFormat* format = ClipOutputFormat(output);
  if (format == nullptr) {
    return Outcome::Failed("cannot write " + output + ": a clip is written as " +
                           ClipOutputExtensions());
  }
  std::string error;
  PrivateLut lut;
  if (!lut.Write(tables, &error)) return Outcome::Failed(error);
  const std::string& lutPath = lut.path();
  return WriteOutput(
      output,
      [&](TemporaryOutput* into) {
        HelperProcess ffmpeg;
        if (!ffmpeg.Start(EncodeArguments(path, info, lutPath, *format, into->path()), &error)) {
          return Outcome::Failed(error);
        }
        auto started = std::chrono::steady_clock::now();
        std::string line;
        HelperProcess::Read r;
        while ((r = ffmpeg.ReadLine(&line)) == HelperProcess::Read::kData) {
          double done = ProgressFraction(line, info.seconds);
          if (done <= 0) continue;
          double elapsed =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
          char text[160];
          std::snprintf(text, sizeof text, "grading the clip: %.0f %% done, about %.0f s left",
                        done * 100, elapsed / done * (1 - done));
          Status().Progress(text);
        }
        bool finished = r == HelperProcess::Read::kEnd && ffmpeg.Wait();
        Status().EndProgress();
        if (ffmpeg.stopped()) return Outcome::Stopped();
        if (!finished) {
          return Outcome::Failed("cannot grade " + path + ": " +
                                 Reason(ffmpeg, path, "ffmpeg failed"));
        }
        return Outcome::Done();
      },
      TemporaryOutput::GoneFolder::kMakeAgain);
}
