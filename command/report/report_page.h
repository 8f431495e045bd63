// report_page.h - the report page of a run (--report DIR), as one record and
// the HTML made from it.
//
// The page is one file, index.html, beside the thumbnails of img/; it needs
// nothing else: its styles, its little script and its plots (inline SVG) are
// in it, so it opens offline, from file://, in any browser. It shows the
// reference and its level histograms, then (for several images) a contact
// sheet and the counts, then each image in input order: before and after
// side by side and as a wipe, the histograms before and after over the
// reference's, the three tables as curves, the mask and strength; an image
// that failed or was skipped shows its message instead.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/report/image_review.h"

enum class PageStatus { kDone, kFailed, kSkipped, kNotDone };

struct PageImage {
  std::string input;   // as typed
  std::string output;  // as typed
  PageStatus status = PageStatus::kNotDone;
  std::string message;  // why it failed or was skipped, as the command said it
  std::vector<std::string> notes;
  double seconds = 0;
  std::shared_ptr<const ImageReview> review;  // null: nothing was gathered
};

struct PageReference {
  std::string name;      // the reference image, or the statistics file, as typed
  bool isImage = false;  // false: the distributions stored in a statistics file
  Thumbnail thumbnail;   // the reference image's, when there is one
  std::optional<PlaneLevels> levels;
  std::string maskPath;  // its mask, "" for none
};

struct ReportPage {
  std::string title;  // what was run, in a few words
  PageReference reference;
  std::vector<PageImage> images;
  std::string maskPath;  // the images' mask, "" for none
  double strength = 1.0;
  std::optional<PlaneTables> series;  // one set of tables for every image
  // --look: the LUT's file as typed and what it is ("a 1D LUT", ...); its
  // curves are in series. Empty without a look.
  std::string look;
  std::string lookKind;
  double seconds = 0;                 // the whole run
  std::string generator;              // the command's name and version
  bool clip = false;                  // the one entry is a clip, not an image
};

std::string RenderReportPage(const ReportPage& page);

