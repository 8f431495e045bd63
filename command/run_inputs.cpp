// run_inputs.cpp - decodes in the order a run needs them; the check of a
// batch over a pool of threads that take the next image in turn.
#include "command/run_inputs.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

// Decodes a run's images and masks and reports the first problem as an Outcome. DecodeWithMask
// takes the image first, as its size is what LoadMask needs, and CheckDecodes does that for a
// whole batch through ForEachImage. SettingsFor then describes the mask to the run.
Outcome LoadMask(const std::string& path, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t>* mask) {
  if (path.empty()) return Outcome::Done();
  Outcome decoded = DecodeMask(path, width, height, mask);
  if (!decoded.done()) return decoded;
  if (!SelectsAnything(*mask)) {
    return Outcome::Failed("nothing selected: no pixel of the mask " + path +
                           " is more than half selected");
  }
  return Outcome::Done();
}

Outcome DecodeWithMask(const std::string& path, const std::string& maskPath, Decoded* d) {
  Outcome decoded = DecodeImage(path, &d->image);
  if (!decoded.done()) return decoded;
  return LoadMask(maskPath, d->image.width, d->image.height, &d->mask);
}

Outcome CheckDecodes(const std::vector<std::string>& images, const std::string& maskPath,
                     Decoded* first) {
  std::vector<std::optional<Outcome>> outcomes(images.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> over{false};  // a failure or a stop: no further image starts
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < images.size() && !over.load();) {
      Decoded check;
      outcomes[i] = DecodeWithMask(images[i], maskPath, &check);
      if (!outcomes[i]->done()) {
        over.store(true);
      } else if (i == 0) {
        *first = std::move(check);
      }
    }
  };
  unsigned threads = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                     static_cast<unsigned>(images.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  // A stop anywhere is the stop; otherwise the first failure in order.
  for (const std::optional<Outcome>& o : outcomes) {
    if (o && o->stopped()) return *o;
  }
  for (const std::optional<Outcome>& o : outcomes) {
    if (o && o->failed()) return *o;
  }
  return Outcome::Done();
}

RunSettings SettingsFor(std::uint32_t mode, bool dialog, const std::string& maskPath,
                        const std::vector<std::uint8_t>& mask, std::uint32_t width,
                        std::uint32_t height) {
  RunSettings s;
  s.mode = mode;
  s.dialog = dialog;
  if (!maskPath.empty()) {
    // Keeps a pointer to the caller's vector, not a copy: mask must outlive the returned settings.
    s.mask = &mask;
    s.maskPath = maskPath;
    s.maskWidth = width;
    s.maskHeight = height;
  }
  return s;
}
