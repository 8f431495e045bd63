// image_run.h - one image through a host process: decoded, handed over with
// its mask, run in the mode asked for, and (for Apply) the result written to
// its hidden temporary file and moved into place.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command/wine/host_process.h"
#include "command/image/image_files.h"
#include "command/grade/keep.h"
#include "command/grade/look.h"
#include "command/report/image_review.h"
#include "command/os/output_files.h"
#include "command/wine/pixel_slot.h"

struct RunSettings {
  std::uint32_t mode = 0;  // a mode code of contract/recorded_settings.h
  bool dialog = false;
  // The selection: empty for none; otherwise maskWidth x maskHeight bytes.
  const std::vector<std::uint8_t>* mask = nullptr;
  std::string maskPath;
  std::uint32_t maskWidth = 0;
  std::uint32_t maskHeight = 0;
  int strength = 100;  // --strength: the result blended with the original (strength.h)
  Keep keep = Keep::kNothing;  // --keep: what of the original the result keeps (keep.h)
  SaveChoices save;    // --quality, --lossless
  ColourValues colours = ColourValues::kInSrgb;  // --raw-values: kRaw (colour_space.h)
  // --report: the page's folder, where each image's thumbnails go as it
  // runs; empty when there is no page.
  std::string reviewFolder;
};

enum class RunStatus {
  kDone,        // the mode asked for ran (and its output, if any, is written)
  kOtherMode,   // the user chose another mode in the dialog; nothing written
  kFailed,      // this image failed; failure says why
  kStopped,     // a stop signal ended it; nothing written
  kHostBroken,  // the host died or cannot run the module: no later image can run
};

struct RunResult {
  RunStatus status = RunStatus::kFailed;
  std::string failure;             // one line, naming the file
  std::vector<std::string> notes;  // each "PATH: note"
  std::uint32_t recordedMode = 0;  // the mode the module ran, as Finish gave it
  double seconds = 0;
  std::string hostSaid;  // a dead host's last standard error
  std::shared_ptr<ImageReview> review;  // for the page, when asked
  bool hostDied = false;  // kHostBroken because the host process ended
  // kDone, but the module ran no pass and handed nothing back: the image is
  // written as it was, as an editor leaves it.
  bool unchanged = false;
};

// The module's run on an image already decoded; its pixels move into the
// request (they are not needed again), the answer is kept in *answer (its
// pixels are the result). An image decoded into a slot (slot not null) stays
// there: the host changes it in place when it shares the slot's memory file,
// otherwise the pixels go through the pipe and come back into the slot.
RunResult RunModule(HostProcess* host, DecodedImage* image, const RunSettings& settings,
                    HostAnswer* answer, PixelSlot* slot = nullptr);

// The pixels after a run: in the image's own buffer when they came back in
// place, in the answer otherwise; nullptr when none came back.
std::uint8_t* ResultPixels(DecodedImage& image, HostAnswer& answer);

// One image on its way: decoded, run in a host, saved. The three steps may
// run on different threads, one after another, so a worker's host runs one
// image while the image after it is decoded and the one before it saved.
// With a slot, the image lies in it from its decode to its save (the
// worker's slots take turns, one an image in flight).
struct ImageInHand {
  std::string input;  // the file decoded
  DecodedImage image;
  HostAnswer answer;
  RunResult result;
  bool decoded = false;
  std::chrono::steady_clock::time_point started;
  PixelSlot* slot = nullptr;
  std::size_t index = 0;  // in the batch: names the image's thumbnails
  std::shared_ptr<ImageReview> review;
  std::string reviewFolder;
  // An image with transparency: what it counts by (see AlphaSelection).
  std::vector<std::uint8_t> selection;
  // An image whose file holds more than the module saw (16 bits, a wide
  // profile: DecodedImage::holdsMore): the tables its 8-bit result went
  // through and the strength they are blended by, so that its result is
  // made from the file's own values (file_values.h).
  bool tablesKnown = false;
  LevelTables tables;
  int tablesStrength = 100;
};
void DecodeStep(ImageInHand* hand, const std::string& input, const RunSettings& settings);
// The decode step for an image decoded already (into the slot, when there is
// one).
void AdoptStep(ImageInHand* hand, DecodedImage image, const std::string& input,
               const RunSettings& settings);
void HostStep(ImageInHand* hand, HostProcess* host, const std::string& input,
              const RunSettings& settings);
// In a series or with a look, in place of the host's step: the pixels
// through the look (the tables found for the whole series, or a LUT's), then
// kept and blended by the settings' --keep and --strength.
void MapStep(ImageInHand* hand, const Look& look, const std::string& input,
             const RunSettings& settings);
// output empty: nothing is written (Analyze).
void SaveStep(ImageInHand* hand, const std::string& output, const RunSettings& settings);

// The three steps in a row.
RunResult RunOnFile(HostProcess* host, const std::string& input, const std::string& output,
                    const RunSettings& settings);

// The selection an image with transparency counts by: the pixels more than
// half opaque (alpha above 128), within the mask's selection when one is
// given; 255 selected, 0 not. Empty when the image has no alpha or none of
// its pixels would be selected (then the mask alone, or none, counts).
std::vector<std::uint8_t> AlphaSelection(const DecodedImage& image,
                                         const std::vector<std::uint8_t>* mask);

// The pixels of a mask that count as selected for the module: above 128.
bool SelectsAnything(const std::vector<std::uint8_t>& mask);
