// report_run.cpp - the page's record filled from the run; the last line.
#include "command/cli/report_run.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "command/os/helper_process.h"
#include "command/os/paths.h"
#include "command/status/status_printer.h"
#include "command/wine/statistics_store.h"

namespace {

// Finish asks this to choose how the page is named: a file URL on a terminal, the plain path when
// standard output is a pipe or a file.
bool OnTerminal() { return isatty(STDOUT_FILENO) != 0; }

// Whether path lies in dir or is dir, by where both resolve.
bool Inside(const std::string& path, const std::string& dir) {
  std::string d = EntryKey(dir);
  std::string p = EntryKey(path);
  // A shared prefix is not enough: for dir "/out", the path "/outer/a.png" also starts with it,
  // but its next character is "e", not a slash. A dir that already ends in a slash, as the root
  // does, needs no further one. The size test comes first and keeps p[d.size()] in range.
  return p == d || (p.size() > d.size() && p.compare(0, d.size(), d) == 0 &&
                    (d.back() == '/' || p[d.size()] == '/'));
}

// The clip's frame at `at` seconds as RGB, upright as a player shows it;
// *width and *height its sides so turned.
bool ClipFrame(const std::string& path, const ClipInfo& info, double at,
               std::vector<std::uint8_t>* rgb, std::uint32_t* width, std::uint32_t* height) {
  HelperProcess ffmpeg;
  std::string error;
  // The inner sum brings negative turns into range: -90 gives -90, then 90, and 270 gives 90, so
  // both swap the sides; 0 and 180 give 0 and do not.
  bool quarter = (info.rotation % 180 + 180) % 180 == 90;
  *width = quarter ? info.height : info.width;
  *height = quarter ? info.width : info.height;
  // The sides are set even when this returns false; a clip with no size is refused before ffmpeg
  // is started.
  if (info.width == 0 || info.height == 0 ||
      !ffmpeg.Start(FrameArguments(path, info, at), &error)) {
    return false;
  }
  // Three bytes a pixel. The product of the sides is the same turned or not, so the stored sides
  // serve for a turned frame too.
  rgb->assign(static_cast<std::size_t>(info.width) * info.height * 3, 0);
  std::size_t got = 0;
  // A time past the last frame yields fewer bytes than asked, which counts as a failure here.
  bool whole = ffmpeg.ReadExactly(rgb->data(), rgb->size(), &got) == HelperProcess::Read::kData;
  // Wait stands first in the condition so that the process is waited for even after a short read.
  return ffmpeg.Wait() && whole;
}

}  // namespace

bool RunReport::Begin(const Arguments& a, const std::vector<Job>& jobs,
                      const std::string& generator) {
  // wanted_ stays false here, and that is what makes each later call return at once.
  if (a.report.empty()) return true;
  started_ = std::chrono::steady_clock::now();
  dir_ = a.report;
  std::string problem = CheckReportFolder(dir_);
  if (problem.empty()) {
    for (const Job& job : jobs) {
      // Refused before the first image runs, since the folder is published as a whole at the end.
      // One output inside it is enough to refuse the run.
      if (Inside(job.output, dir_)) {
        problem = "cannot put the report in " + dir_ + ": " + job.output +
                  " would go there; the report needs a folder of its own";
        break;
      }
    }
  }
  std::string error;
  // Open is tried only when no problem was found, so exactly one of the two texts is there to be
  // said.
  if (!problem.empty() || !folder_.Open(dir_, &error)) {
    Status().Failure(problem.empty() ? error : problem);
    return false;
  }
  // Set only once the folder is open; a refused run leaves the report off.
  wanted_ = true;
  page_.generator = generator;
  page_.maskPath = a.mask;
  page_.strength = a.strength / 100.0;
  // A clip comes alone, so two or more jobs are counted as images: "a clip", "1 image", "3
  // images".
  bool clip = jobs.size() == 1 && IsClipPath(jobs[0].input);
  std::string count = clip ? std::string("a clip")
                           : std::to_string(jobs.size()) + (jobs.size() == 1 ? " image" : " images");
  page_.title =
      a.command == Command::kMatch
          ? "Orvane: " + count + " matched to " + BaseName(a.images.empty() ? "" : a.images[0])
          : "Orvane: " + count + " applied" + (a.applyAll ? " (Apply All)" : "");
  if (a.series) page_.title += ", as one series";
  return true;
}

void RunReport::ReferenceImage(const std::string& path, const DecodedImage& image,
                               const std::vector<std::uint8_t>& mask, const std::string& maskPath) {
  if (!wanted_) return;
  PageReference& r = page_.reference;
  r.name = path;
  r.isImage = true;
  r.maskPath = maskPath;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  // The mask counts only when it has one entry for each pixel; with an empty mask, or one of
  // another size, the levels are counted without it.
  r.levels =
      CountPlaneLevels(image.data(), count, image.planes, mask.size() == count ? &mask : nullptr);
  std::string error;
  // Shown upright, as the photos are.
  const int orientation =
      image.metadata.get_image() != nullptr && image.metadata.get_typeof(VIPS_META_ORIENTATION)
          ? image.metadata.get_int(VIPS_META_ORIENTATION)
          : 1;
  // A thumbnail that cannot be written is not said and does not stop the run: its name is then
  // simply not set.
  if (WriteThumbnail(image.data(), image.width, image.height, image.planes, kLargeThumbnail,
                     folder_.staging() + "/img/reference.jpg", &r.thumbnail, &error,
                     orientation)) {
    r.thumbnail.name = "img/reference.jpg";
  }
}

void RunReport::ReferenceStatistics(const std::string& path, const std::string& shownAs) {
  if (!wanted_) return;
  PageReference& r = page_.reference;
  r.name = shownAs;
  r.isImage = false;
  PlaneLevels levels;
  std::string error;
  // Levels that cannot be read leave the reference on the page by name alone; this is no failure
  // of the run.
  if (ReadStoredLevels(path, &levels, &error)) r.levels = levels;
}

void RunReport::Series(const LevelTables& tables) {
  if (!wanted_) return;
  // Copied entry by entry into the page's own type. Clip needs page_.series set before it is
  // called, or it shows no pictures.
  PlaneTables shown;
  for (int plane = 0; plane < 3; ++plane) {
    for (int level = 0; level < 256; ++level) shown[plane][level] = tables.planes[plane][level];
  }
  page_.series = shown;
}

// Call it after Begin, which sets the title this adds to. The parameter's type is written ::Look
// because inside the class the plain name means this method.
void RunReport::Look(const ::Look& look) {
  if (!wanted_) return;
  Series(LookCurves(look));
  page_.look = look.name;
  page_.lookKind = look.threeD() ? "a 3D LUT of " + std::to_string(look.gridSize) +
                                       " points a side,"
                                 : "a 1D LUT,";
  page_.title += ", graded with a look";
}

void RunReport::Clip(const Job& job, PageStatus status, const std::string& message, double seconds,
                     const ClipInfo& info) {
  if (!wanted_) return;
  PageImage clip;
  clip.input = job.input;
  clip.output = job.output;
  clip.status = status;
  clip.message = message;
  clip.seconds = seconds;
  clip.notes.push_back("a clip, graded by ffmpeg through the series' curves shown above");
  std::vector<std::uint8_t> before, after;
  const double middle = info.seconds / 2;
  const ClipFormat* format = ClipOutputFormat(job.output);
  std::uint32_t width = 0, height = 0, outWidth = 0, outHeight = 0;
  // The tests run left to right, so no frame is decoded for a clip that failed or has no curves.
  // If either frame cannot be had, the clip is still listed, only without pictures. The output is
  // read through GradedClipInfo because its container, stream number and sides can differ from the
  // source's.
  if (status == PageStatus::kDone && page_.series && format != nullptr &&
      ClipFrame(job.input, info, middle, &before, &width, &height) &&
      ClipFrame(job.output, GradedClipInfo(info, *format), middle, &after, &outWidth, &outHeight)) {
    auto review = std::make_shared<ImageReview>();
    ReviewBefore(review.get(), before.data(), width, height, 3, nullptr, folder_.staging(), "0001");
    ReviewAfter(review.get(), after.data(), outWidth, outHeight, 3, folder_.staging(), "0001");
    // The encoder's loss blurs what the frames say; the tables are known.
    review->tables = *page_.series;
    review->oneTable = true;
    char at[64];
    std::snprintf(at, sizeof at, "the pictures and histograms: its frame at %.1f s", middle);
    clip.notes.push_back(at);
    clip.review = review;
  }
  // Replaces the whole list, as a clip run has one entry.
  page_.images = {clip};
  page_.clip = true;
}

void RunReport::Images(const std::vector<Job>& jobs, const std::vector<BatchImage>& each) {
  if (!wanted_) return;
  page_.images.clear();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    PageImage image;
    image.input = jobs[i].input;
    image.output = jobs[i].output;
    // each may be shorter than jobs when the batch ended early; the jobs past its end take the
    // last branch.
    if (i < each.size()) {
      const RunResult& r = each[i].result;
      image.notes = r.notes;
      image.seconds = r.seconds;
      image.review = r.review;
      // Looked at before the status, so a skipped image is shown as skipped whatever its result
      // holds.
      if (each[i].skipped) {
        image.status = PageStatus::kSkipped;
        image.message = "the output exists (--skip-existing)";
      } else if (r.status == RunStatus::kDone) {
        image.status = PageStatus::kDone;
      } else if (r.status == RunStatus::kOtherMode) {
        image.status = PageStatus::kSkipped;
        image.message = "analyzed, as chosen in the dialog; nothing written";
      } else if (r.status == RunStatus::kStopped) {
        image.status = PageStatus::kNotDone;
        image.message = "stopped";
      } else {
        // What is left is a failed image or a broken host; both carry their reason in failure.
        image.status = PageStatus::kFailed;
        image.message = r.failure;
      }
    } else {
      image.status = PageStatus::kNotDone;
      image.message = "not run: the batch ended before it";
    }
    page_.images.push_back(std::move(image));
  }
}

Outcome RunReport::Finish(Outcome outcome) {
  if (!wanted_) return outcome;
  // Cleared first, so a second call hands its outcome back and writes nothing.
  wanted_ = false;
  if (outcome.stopped()) {
    folder_.Discard();
    return outcome;
  }
  page_.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::string error;
  if (!folder_.Publish(page_, &error)) {
    Status().Failure(error + " (the images are as said above)");
    // A run that had already failed keeps its own outcome; only a good one turns into the page's
    // failure.
    return outcome.done() ? Outcome::Failed(error) : outcome;
  }
  std::string page = (dir_.back() == '/' ? dir_ : dir_ + "/") + "index.html";
  Status().Line("report: " + (OnTerminal() ? FileUrl(page) : page));
  return outcome;
}

bool ReadStoredLevels(const std::string& path, PlaneLevels* levels, std::string* error) {
  StoredDistributions stored;
  if (!ReadStoredDistributions(path, &stored, error)) return false;
  for (int p = 0; p < 3; ++p) {
    for (int level = 0; level < 256; ++level) {
      // A value that is negative, infinite or not a number becomes 0, so the page draws from
      // finite levels only.
      float v = stored[p][level];
      (*levels)[p][level] = std::isfinite(v) && v > 0 ? v : 0.0f;
    }
  }
  return true;
}
