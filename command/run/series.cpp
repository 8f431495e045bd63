// series.cpp - the stand-in filled on a pool of threads, and the one run.
#include "command/run/series.h"

#include <string>
#include <utility>

#include "command/run/each_image.h"
#include "command/image/image_files.h"

Outcome SampleSeries(const std::vector<std::string>& images, const RunSettings& settings,
                     StandIn* standIn) {
  std::vector<ImageSize> sizes(images.size());
  // The grid needs every image's size before the first sample, so one unreadable header ends the
  // series before any image is decoded.
  for (std::size_t i = 0; i < images.size(); ++i) {
    Outcome probed = ProbeImage(images[i], &sizes[i].width, &sizes[i].height);
    if (!probed.done()) return probed;
  }
  *standIn = LayOutStandIn(SeriesGrid(sizes), images.size());
  return ForEachImage(images.size(), [&](std::size_t i) {
    DecodedImage image;
    Outcome decoded = DecodeImage(images[i], settings.colours, &image);
    if (!decoded.done()) return decoded;
    // SampleInto gets the mask as a bare pointer, without its size, so the two must match here.
    // Both sides count: a 3000 x 4000 mask has the bytes of a 4000 x 3000 image, yet is refused.
    if (settings.mask != nullptr && !settings.mask->empty() &&
        (image.width != settings.maskWidth || image.height != settings.maskHeight)) {
      return Outcome::Failed("the mask " + settings.maskPath + " is " +
                             std::to_string(settings.maskWidth) + " x " +
                             std::to_string(settings.maskHeight) + ", the image " + images[i] +
                             " " + std::to_string(image.width) + " x " +
                             std::to_string(image.height));
    }
    const std::uint8_t* mask =
        settings.mask != nullptr && !settings.mask->empty() ? settings.mask->data() : nullptr;
    SampleInto(standIn, i, image.pixels.data(), image.width, image.height, image.planes, mask);
    return Outcome::Done();
  });
}

RunResult FindTables(HostProcess* host, StandIn* standIn, const RunSettings& settings,
                     LevelTables* tables) {
  DecodedImage image;
  image.width = standIn->width;
  image.height = standIn->height;
  image.planes = 3;
  image.pixels = std::move(standIn->rgb);
  RunSettings run = settings;
  run.dialog = false;
  // At full strength the tables hold the module's whole change; MapStep blends by the strength
  // asked for when it maps each image.
  run.strength = 100;
  run.mask = &standIn->mask;
  run.maskPath = "(the series' stand-in)";
  run.maskWidth = standIn->width;
  run.maskHeight = standIn->height;
  HostAnswer answer;
  RunResult result = RunModule(host, &image, run, &answer);
  if (result.status == RunStatus::kDone) {
    // A run can be done and still hand no pixels back (RunResult::unchanged). The tables are read
    // from the start of the answer, so fewer than 768 bytes, 256 x 3, counts as a failure.
    if (answer.pixels.size() < 256 * 3) {
      result.status = RunStatus::kFailed;
      result.failure = "the filter module gave no image back";
    } else {
      *tables = TablesOffStrip(answer.pixels.data());
    }
  }
  // Freed only after the run, as run.mask points to it; assigning a new vector gives the memory
  // back, where clear() would keep it.
  standIn->mask = std::vector<std::uint8_t>();
  return result;
}
