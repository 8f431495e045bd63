// report_run.h - --report DIR over one run of apply or match: the folder
// checked before anything runs and opened, the reference's levels, each
// image's outcome gathered, and at the end the page written and named.
//
// Writing the page never changes an output. A page that cannot be written is
// said after every image's line and the count, and does not change what was
// said of the images; the run then exits 1 (if it had not failed already).
// A stopped run leaves no page.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "command/cli/arguments.h"
#include "command/run/batch.h"
#include "command/clip/clip_formats.h"
#include "command/image/image_files.h"
#include "command/grade/level_tables.h"
#include "command/grade/look.h"
#include "command/status/outcome.h"
#include "command/report/report_folder.h"
#include "command/report/report_page.h"

class RunReport {
 public:
  // Without --report every call does nothing. False after the problem was
  // said (the run is refused before anything changed).
  bool Begin(const Arguments& a, const std::vector<Job>& jobs, const std::string& generator);
  bool wanted() const { return wanted_; }
  // The folder thumbnails go to while the images run (RunSettings).
  std::string folder() const { return wanted_ ? folder_.staging() : ""; }

  // The reference: match's image (its levels counted by its mask, as its
  // analysis counts them) or apply's statistics file.
  void ReferenceImage(const std::string& path, const DecodedImage& image,
                      const std::vector<std::uint8_t>& mask, const std::string& maskPath);
  void ReferenceStatistics(const std::string& path, const std::string& shownAs);
  // A series' one set of tables, as every image is mapped through them.
  void Series(const LevelTables& tables);
  // --look: the look named, its curves drawn where a series' would be.
  void Look(const ::Look& look);

  // A clip's outcome: graded by ffmpeg through the series' tables (those
  // the page shows as its curves); when it is done, the page shows the frame
  // at its middle before and after.
  void Clip(const Job& job, PageStatus status, const std::string& message, double seconds,
            const ClipInfo& info);

  // The images' outcomes, in the order of jobs; images with no entry count
  // as not done.
  void Images(const std::vector<Job>& jobs, const std::vector<BatchImage>& each);

  // Writes the page (or, after a stop, drops it) and gives the run's
  // outcome: as it was, or failed when only the page failed.
  Outcome Finish(Outcome outcome);

 private:
  bool wanted_ = false;
  std::string dir_;
  ReportFolder folder_;
  ReportPage page_;
  std::chrono::steady_clock::time_point started_;
};

// The distributions a statistics file holds, unmasked. False with one line.
bool ReadStoredLevels(const std::string& path, PlaneLevels* levels, std::string* error);
