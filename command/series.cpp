// series.cpp - the stand-in filled on a pool of threads, and the one run.
#include "command/series.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "command/image_files.h"
#include "command/signals.h"

bool SampleSeries(const std::vector<std::string>& images, const RunSettings& settings,
                  StandIn* standIn, std::string* error) {
  std::vector<ImageSize> sizes(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!ProbeImage(images[i], &sizes[i].width, &sizes[i].height, error)) return false;
    if (StopSignal() != 0) {
      error->clear();
      return false;
    }
  }
  *standIn = LayOutStandIn(SeriesGrid(sizes), images.size());
  // Each slot is written only by the worker that drew its index and read after the joins, so no
  // lock is needed.
  std::vector<std::string> errors(images.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < images.size() && !failed.load();) {
      DecodedImage image;
      if (!DecodeImage(images[i], &image, &errors[i])) {
        failed.store(true);
        continue;
      }
      const std::uint8_t* mask = nullptr;
      if (settings.mask != nullptr && !settings.mask->empty()) {
        if (image.width != settings.maskWidth || image.height != settings.maskHeight) {
          errors[i] = "the mask " + settings.maskPath + " is " +
                      std::to_string(settings.maskWidth) + " x " +
                      std::to_string(settings.maskHeight) + ", the image " + images[i] + " " +
                      std::to_string(image.width) + " x " + std::to_string(image.height);
          failed.store(true);
          continue;
        }
        mask = settings.mask->data();
      }
      SampleInto(standIn, i, image.pixels.data(), image.width, image.height, image.planes, mask);
    }
  };
  // hardware_concurrency() may return 0, which still gives one thread; 8 cores and 3 images give
  // 3.
  unsigned threads = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                     static_cast<unsigned>(images.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  // Asked before the errors are looked at, so a stop wins over a decode failure.
  if (StopSignal() != 0) {
    error->clear();
    return false;
  }
  for (const std::string& e : errors) {
    if (!e.empty()) {
      *error = e;
      return false;
    }
  }
  return true;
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
  run.strength = 100;
  run.mask = &standIn->mask;
  run.maskPath = "(the series' stand-in)";
  run.maskWidth = standIn->width;
  run.maskHeight = standIn->height;
  HostAnswer answer;
  RunResult result = RunModule(host, &image, run, &answer);
  if (result.status == RunStatus::kDone) {
    // 256 pixels of 3 bytes, so an answer under 768 bytes counts as no image.
    if (answer.pixels.size() < 256 * 3) {
      result.status = RunStatus::kFailed;
      result.failure = "the filter module gave no image back";
    } else {
      *tables = TablesOffStrip(answer.pixels.data());
    }
  }
  // Assigning an empty vector releases the memory, and only now, because run.mask pointed here
  // during the run.
  standIn->mask = std::vector<std::uint8_t>();
  return result;
}
