// image_review.h - what the report page shows of one image, gathered while
// the image goes through its run: the level histograms before and after, the
// three tables the run applied, and the thumbnails, written straight into
// the page's image folder so that a batch holds none of them in memory.
//
// The tables are read off the image pair: Apply writes every pixel through
// one table a plane, so the first pixel of each input level tells where the
// level went. Levels the image has no pixel at are unknown (-1); a result
// whose pixels of one level disagree (a module that is no table) is flagged.
// Histograms count the selected pixels (mask byte above 128) when there is a
// mask, as the module does, so they compare with the reference's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Share of the counted pixels at each level, red, green and blue.
using PlaneLevels = std::array<std::array<float, 256>, 3>;
// Output level for each input level, one a plane; -1 where unknown.
using PlaneTables = std::array<std::array<std::int16_t, 256>, 3>;

struct Thumbnail {
  std::string name;  // relative to the page, "" when none was written
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ImageReview {
  bool haveBefore = false;
  bool haveAfter = false;
  PlaneLevels before{};
  PlaneLevels after{};
  PlaneTables tables{};
  bool oneTable = true;
  // The file's EXIF orientation (1 to 8): the pixels are not turned, the
  // thumbnails are, so a phone's portrait shows upright.
  int orientation = 1;
  Thumbnail beforeLarge, beforeSmall, afterLarge, afterSmall;
  std::string error;  // the first thumbnail that could not be written

  // Between the two halves only (a batch keeps every image's review to the
  // end): where each level first and last occurs, and the mask the
  // histograms count by (it outlives the run).
  struct LevelPlaces {
    std::array<std::array<std::uint32_t, 256>, 3> first, last;
  };
  std::unique_ptr<LevelPlaces> places;
  const std::vector<std::uint8_t>* mask = nullptr;
};

// The sizes thumbnails fit in: the large ones for the side by side and the
// wipe, the small ones for the contact sheet.
constexpr std::uint32_t kLargeThumbnail = 640;
constexpr std::uint32_t kSmallThumbnail = 200;

// Counts the levels of `planes`-byte pixels (planes 0 to 2), of the pixels
// whose mask byte is above 128 when mask is not null.
PlaneLevels CountPlaneLevels(const std::uint8_t* pixels, std::size_t pixelCount,
                             std::uint32_t planes, const std::vector<std::uint8_t>* mask);

// The decoded image: histograms, where its levels are, and the "before"
// thumbnails as img/STEM-before.jpg and img/STEM-before-small.jpg of the page.
void ReviewBefore(ImageReview* review, const std::uint8_t* pixels, std::uint32_t width,
                  std::uint32_t height, std::uint32_t planes, const std::vector<std::uint8_t>* mask,
                  const std::string& pageFolder, const std::string& stem);

// The result, in the layout of the image ReviewBefore saw.
void ReviewAfter(ImageReview* review, const std::uint8_t* pixels, std::uint32_t width,
                 std::uint32_t height, std::uint32_t planes, const std::string& pageFolder,
                 const std::string& stem);

// A downscaled JPEG of the pixels, fitting in box x box (never enlarged),
// transparency laid over white, turned upright by an EXIF orientation (1 to
// 8; anything else is 1). False with one line in *error.
bool WriteThumbnail(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::uint32_t planes, std::uint32_t box, const std::string& path,
                    Thumbnail* written, std::string* error, int orientation = 1);

// How far the image moved: the mean over its counted pixels and the three
// planes of |table[level] - level|, in levels (levels the tables do not know
// count as unmoved). 0 without both halves.
double MeanLevelChange(const ImageReview& review);
