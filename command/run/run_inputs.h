// run_inputs.h - the inputs of a run, decoded and checked before it: an
// image with its mask, a mask at an image's size, and every image of a batch
// decoded on every core (and let go, but the first round's) so a damaged one
// fails the command before anything is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/image/image_decode.h"
#include "command/run/image_run.h"
#include "command/status/outcome.h"

// An image and its mask, decoded whole.
struct Decoded {
  DecodedImage image;
  std::vector<std::uint8_t> mask;
};

// The mask, decoded and checked to select something. Empty path: none.
Outcome LoadMask(const std::string& path, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t>* mask);

// The image at path, in values, and the mask at maskPath (empty: none) at
// its size.
Outcome DecodeWithMask(const std::string& path, const std::string& maskPath, ColourValues values,
                       Decoded* decoded);

// Every image (and the mask at each one's size) decoded whole and let go,
// on as many threads as there are cores, but the first keep of them, kept in
// (*kept)[i] for the batch's first round so they are not decoded again
// after the analysis. Stopped on a stop; otherwise done, with each image
// that cannot be decoded in *failed (its one line, by the order given), so
// a damaged image can fail alone while the rest are graded.
Outcome CheckDecodes(const std::vector<std::string>& images, const std::string& maskPath,
                     ColourValues values, std::size_t keep, std::vector<DecodedImage>* kept,
                     std::vector<Outcome>* failed);

// The settings of a run in mode, with the mask of `mask` when maskPath
// names one.
RunSettings SettingsFor(std::uint32_t mode, bool dialog, const std::string& maskPath,
                        const std::vector<std::uint8_t>& mask, std::uint32_t width,
                        std::uint32_t height);
