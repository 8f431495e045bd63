// image_review.cpp - one pass over the pixels before the run and one after;
// thumbnails through libvips, saved to memory and written by us, so no part
// of a path is ever read as a libvips option.
#include "command/report/image_review.h"

#include <algorithm>
#include <cstdlib>
#include <vips/vips8>

#include "command/image/image_files.h"
#include "command/os/output_files.h"
#include "command/report/level_counts.h"

namespace {

// Gathers one image's review in two halves around a run. The first counts levels, notes where each
// level first and last occurs and writes the before thumbnails; the second reads the result at
// those places to recover the tables. The halves meet in ImageReview, whose places and mask serve
// only from one to the other, so the order of calls matters. A failed thumbnail is recorded there
// and stops neither half. The value here marks a level that no pixel has.
constexpr std::uint32_t kNowhere = 0xFFFFFFFFu;

// Names are filled in only once the files are written, so an empty name tells the page there is no
// picture. When the large one fails, the small one is not tried.
void Thumbnails(ImageReview* review, const std::uint8_t* pixels, std::uint32_t width,
                std::uint32_t height, std::uint32_t planes, const std::string& pageFolder,
                const std::string& stem, Thumbnail* large, Thumbnail* small) {
  std::string error;
  const std::string largeName = "img/" + stem + ".jpg";
  // An image that fits the small box has one thumbnail for both.
  const bool one = std::max(width, height) <= kSmallThumbnail;
  const std::string smallName = one ? largeName : "img/" + stem + "-small.jpg";
  bool ok = WriteThumbnail(pixels, width, height, planes, kLargeThumbnail,
                           pageFolder + "/" + largeName, large, &error, review->orientation) &&
            (one || WriteThumbnail(pixels, width, height, planes, kSmallThumbnail,
                                   pageFolder + "/" + smallName, small, &error,
                                   review->orientation));
  if (ok) {
    // Copies the size; both entries then get the same file name.
    if (one) *small = *large;
    large->name = largeName;
    small->name = smallName;
  } else if (review->error.empty()) {
    review->error = error;
  }
}

}  // namespace

PlaneLevels CountPlaneLevels(const std::uint8_t* pixels, std::size_t pixelCount,
                             std::uint32_t planes, const std::vector<std::uint8_t>* mask) {
  const LevelCounts tally = TallyLevels(pixels, pixelCount, planes, mask);
  // Shares stay zero when nothing was counted, as with a mask that selects no pixel; the division
  // below would otherwise be by zero.
  PlaneLevels levels{};
  if (tally.pixels == 0) return levels;
  for (int plane = 0; plane < 3; ++plane) {
    for (int level = 0; level < 256; ++level) {
      levels[plane][level] = static_cast<float>(static_cast<double>(tally.counts[plane][level]) /
                                                static_cast<double>(tally.pixels));
    }
  }
  return levels;
}

void ReviewBefore(ImageReview* review, const std::uint8_t* pixels, std::uint32_t width,
                  std::uint32_t height, std::uint32_t planes, const std::vector<std::uint8_t>* mask,
                  const std::string& pageFolder, const std::string& stem) {
  // Widened before multiplying: 65536 x 65536 in 32 bits would wrap to 0.
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // Only the pointer is kept, so the vector must live until ReviewAfter has counted. A mask of
  // another size is dropped and every pixel counts.
  review->mask = (mask != nullptr && mask->size() == count) ? mask : nullptr;
  review->before = CountPlaneLevels(pixels, count, planes, review->mask);
  review->places = std::make_unique<ImageReview::LevelPlaces>();
  auto& firstAt = review->places->first;
  auto& lastAt = review->places->last;
  for (auto& plane : firstAt) plane.fill(kNowhere);
  const std::uint8_t* p = pixels;
  for (std::size_t i = 0; i < count; ++i, p += planes) {
    for (int plane = 0; plane < 3; ++plane) {
      std::uint32_t& first = firstAt[plane][p[plane]];
      if (first == kNowhere) first = static_cast<std::uint32_t>(i);
      lastAt[plane][p[plane]] = static_cast<std::uint32_t>(i);
    }
  }
  Thumbnails(review, pixels, width, height, planes, pageFolder, stem + "-before",
             &review->beforeLarge, &review->beforeSmall);
  review->haveBefore = true;
}

void ReviewAfter(ImageReview* review, const std::uint8_t* pixels, std::uint32_t width,
                 std::uint32_t height, std::uint32_t planes, const std::string& pageFolder,
                 const std::string& stem) {
  // places is released further down, so a second call for the same image does nothing.
  if (!review->haveBefore || !review->places) return;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  review->after = CountPlaneLevels(pixels, count, planes, review->mask);
  review->mask = nullptr;
  for (int plane = 0; plane < 3; ++plane) {
    for (int level = 0; level < 256; ++level) {
      std::uint32_t first = review->places->first[plane][level];
      if (first == kNowhere || first >= count) {
        review->tables[plane][level] = -1;
        continue;
      }
      // Pixel 10 with 4 planes has its plane 2 byte at 10 * 4 + 2 = 42.
      std::uint8_t to = pixels[static_cast<std::size_t>(first) * planes + plane];
      // A result smaller than the image may hold the first pixel of a level
      // and not its last.
      std::uint32_t last = review->places->last[plane][level];
      if (last < count && pixels[static_cast<std::size_t>(last) * planes + plane] != to) {
        review->oneTable = false;
      }
      review->tables[plane][level] = to;
    }
  }
  review->places.reset();
  Thumbnails(review, pixels, width, height, planes, pageFolder, stem + "-after",
             &review->afterLarge, &review->afterSmall);
  review->haveAfter = true;
}

bool WriteThumbnail(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::uint32_t planes, std::uint32_t box, const std::string& path,
                    Thumbnail* written, std::string* error, int orientation) {
  try {
    vips::VImage image = vips::VImage::new_from_memory(
        const_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(width) * height * planes,
        static_cast<int>(width), static_cast<int>(height), static_cast<int>(planes),
        VIPS_FORMAT_UCHAR);
    image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // JPEG holds no alpha: flatten uses the fourth band up and leaves three.
    if (planes == 4) {
      image = image
                  .flatten(
                      vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}))
                  .cast(VIPS_FORMAT_UCHAR);
    }
    // 4000 x 3000 in a box of 640 gives 0.16, so 640 x 480; an image already inside gives 1 and
    // skips the resize.
    double scale = std::min(1.0, static_cast<double>(box) / std::max(width, height));
    if (scale < 1.0) image = image.resize(scale);
    if (orientation > 1 && orientation <= 8) {
      image = image.copy();
      // The raw pixels carry no metadata, so the tag is set on a copy for autorot to act on.
      image.set(VIPS_META_ORIENTATION, orientation);
      image = image.autorot();
    }
    VipsBlob* blob = image.jpegsave_buffer(
        vips::VImage::option()->set("Q", 75)->set("strip", true)->set("optimize_coding", true));
    bool ok = WriteNewFile(path, VIPS_AREA(blob)->data, VIPS_AREA(blob)->length, error);
    // The buffer is ours to release, whether or not the write succeeded.
    vips_area_unref(VIPS_AREA(blob));
    // Read after the turn, since orientations 5 to 8 swap width and height.
    written->width = static_cast<std::uint32_t>(image.width());
    written->height = static_cast<std::uint32_t>(image.height());
    return ok;
  } catch (const vips::VError& e) {
    *error = "cannot make the thumbnail " + path + ": " + VipsMessage(e.what());
    // libvips appends to one error buffer; left there, this text would turn up in the next
    // failure's message.
    vips_error_clear();
    return false;
  }
}

double MeanLevelChange(const ImageReview& review) {
  if (!review.haveBefore || !review.haveAfter) return 0;
  double moved = 0;
  for (std::size_t plane = 0; plane < 3; ++plane) {
    for (std::size_t level = 0; level < 256; ++level) {
      const int to = review.tables[plane][level];
      if (to < 0) continue;
      // A quarter of the pixels going from 100 to 110 adds 0.25 * 10 = 2.5; if the other planes
      // stay put, the mean is 2.5 / 3, about 0.83.
      moved += static_cast<double>(review.before[plane][level]) *
               std::abs(to - static_cast<int>(level));
    }
  }
  return moved / 3.0;
}
