// run_inputs.cpp - decodes in the order a run needs them; the check of a
// batch over a pool of threads that take the next image in turn.
#include "command/run/run_inputs.h"

#include <algorithm>
#include <utility>

#include "command/run/each_image.h"

// With an empty path *mask is left as it came, so a caller who wants no mask must pass an empty
// one, as DecodeWithMask does with a fresh Decoded.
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

Outcome DecodeWithMask(const std::string& path, const std::string& maskPath, ColourValues values,
                       Decoded* d) {
  Outcome decoded = DecodeImage(path, values, &d->image);
  if (!decoded.done()) return decoded;
  // The mask comes second because it is decoded at the image's size, which is known only now.
  return LoadMask(maskPath, d->image.width, d->image.height, &d->mask);
}

Outcome CheckDecodes(const std::vector<std::string>& images, const std::string& maskPath,
                     ColourValues values, std::size_t keep, std::vector<DecodedImage>* kept,
                     std::vector<Outcome>* failed) {
  // Sized before the threads start: each writes its own entry only.
  kept->assign(std::min(keep, images.size()), DecodedImage{});
  // Every entry starts as done, so an image a stop kept from being decoded isn't listed as failed.
  std::vector<Outcome> each(images.size(), Outcome::Done());
  Outcome all = ForEachImage(images.size(), [&](std::size_t i) {
    Decoded check;
    Outcome decoded = DecodeWithMask(images[i], maskPath, values, &check);
    // Nothing is kept unless image and mask both pass: otherwise (*kept)[i] stays an empty
    // DecodedImage. The mask itself is dropped here.
    if (decoded.done() && i < kept->size()) (*kept)[i] = std::move(check.image);
    // Only a stop is handed to the loop; a failure is noted in each[i] and reported as done, so
    // the other images are still checked.
    if (decoded.stopped()) return decoded;
    each[i] = decoded;
    return Outcome::Done();
  });
  failed->clear();
  for (const Outcome& o : each) {
    if (o.failed()) failed->push_back(o);
  }
  return all;
}

RunSettings SettingsFor(std::uint32_t mode, bool dialog, const std::string& maskPath,
                        const std::vector<std::uint8_t>& mask, std::uint32_t width,
                        std::uint32_t height) {
  RunSettings s;
  s.mode = mode;
  s.dialog = dialog;
  if (!maskPath.empty()) {
    // Only the address is kept: the caller's mask must outlive the settings and every copy of
    // them.
    s.mask = &mask;
    s.maskPath = maskPath;
    s.maskWidth = width;
    s.maskHeight = height;
  }
  return s;
}
