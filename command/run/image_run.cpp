// image_run.cpp - the steps of one image, and the one place an answer is
// turned into a status and words.
#include "command/run/image_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "command/grade/file_values.h"
#include "command/grade/level_mapping.h"
#include "command/grade/keep.h"
#include "command/grade/look.h"
#include "command/grade/strength.h"
#include "command/os/write_output.h"
#include "command/os/paths.h"
#include "command/wine/wine_names.h"
#include "contract/recorded_settings.h"

bool SelectsAnything(const std::vector<std::uint8_t>& mask) {
  for (std::uint8_t m : mask) {
    if (m > 128) return true;
  }
  return false;
}

std::vector<std::uint8_t> AlphaSelection(const DecodedImage& image,
                                         const std::vector<std::uint8_t>* mask) {
  if (image.planes != 4) return {};
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  const bool masked = mask != nullptr && mask->size() == n;
  const std::uint8_t* pixels = image.data();
  std::vector<std::uint8_t> selection(n);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    bool in = pixels[i * 4 + 3] > 128 && (!masked || (*mask)[i] > 128);
    selection[i] = in ? 255 : 0;
    any = any || in;
  }
  if (!any) return {};
  return selection;
}

RunResult RunModule(HostProcess* host, DecodedImage* decoded, const RunSettings& settings,
                    HostAnswer* answer, PixelSlot* slot) {
  const DecodedImage& image = *decoded;
  RunResult result;
  HostRequest request;
  request.kind = RequestKind::kRun;
  request.mode = settings.mode;
  request.showDialog = settings.dialog;
  request.width = image.width;
  request.height = image.height;
  request.planes = image.planes;
  const bool masked = settings.mask != nullptr && !settings.mask->empty();
  std::uint8_t* into = nullptr;
  std::size_t intoBytes = 0;
  const int shared =
      slot != nullptr && image.external == slot->data() ? host->SharedIndex(*slot) : -1;
  if (shared >= 0) {
    // Only the header crosses the pipe; the mask goes after the pixels.
    request.sharedSlot = shared;
    request.hasMask = masked;
  } else if (image.external != nullptr) {
    request.pixelsFrom = image.external;
    into = decoded->external;
    intoBytes = static_cast<std::size_t>(image.width) * image.height * image.planes;
  } else {
    request.pixels = std::move(decoded->pixels);
  }
  if (masked && request.sharedSlot < 0) request.maskFrom = settings.mask->data();
  Outcome exchanged = host->Exchange(request, answer, into, intoBytes);
  if (exchanged.stopped()) {
    result.status = RunStatus::kStopped;
    return result;
  }
  if (exchanged.failed()) {
    result.status = RunStatus::kHostBroken;
    result.failure = exchanged.failure();
    result.hostSaid = host->ErrorOutput();
    result.hostDied = !host->running();
    return result;
  }
  result.recordedMode = answer->recordedMode;
  if (!answer->hostError.empty()) {
    // A host that could not load the module says so in a describe answer
    // and ends: nothing later can run either.
    result.status = answer->kind == RequestKind::kRun ? RunStatus::kFailed : RunStatus::kHostBroken;
    result.failure = WithModuleAsTyped(answer->hostError);
    return result;
  }
  if (answer->result != 0) {
    result.failure = answer->resultText.empty()
                         ? "the filter module failed (code " + std::to_string(answer->result) + ")"
                         : answer->resultText;
    return result;
  }
  bool pixels = !answer->pixels.empty() || answer->pixelsInPlace;
  if (pixels && (answer->width != image.width || answer->height != image.height ||
                 answer->planes != image.planes)) {
    result.status = RunStatus::kHostBroken;
    result.failure = "the host program answered with an image of another size";
    return result;
  }
  // In the dialog the user may choose another mode than the one asked for:
  // Analyze instead of an Apply writes no image; an Apply instead of an
  // Analyze gives one that analyze has no output for.
  // Without a dialog the mode is the one handed over, whatever a module
  // writes back.
  bool analyzed = answer->recordedMode == kModeAnalyze;
  bool askedAnalyze = settings.mode == kModeAnalyze;
  bool otherMode = settings.dialog && answer->recordedMode != 0 && analyzed != askedAnalyze;
  result.status = otherMode ? RunStatus::kOtherMode : RunStatus::kDone;
  // A module that runs no pass (in a video editor's host, say, or in a mode
  // it does not know) hands no pixels back: the image stays as it was.
  if (!askedAnalyze && !otherMode && !answer->pixelsInPlace && answer->pixels.empty()) {
    result.unchanged = true;
    if (!request.pixels.empty()) decoded->pixels = std::move(request.pixels);
  }
  return result;
}

namespace {

double SecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The start of an image's thumbnail names: its place in the batch.
std::string ReviewStem(std::size_t index) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "%04zu", index + 1);
  return stem;
}

}  // namespace

std::uint8_t* ResultPixels(DecodedImage& image, HostAnswer& answer) {
  if (answer.pixelsInPlace) return image.external;
  return answer.pixels.empty() ? nullptr : answer.pixels.data();
}

namespace {

// Room for a mask after an image's pixels bytes long: a byte a pixel, for
// the batch's mask or the image's own selection (3 or 4 bytes a pixel, so a
// third more).
std::size_t MaskRoom(std::size_t bytes) { return bytes / 3; }

// A decoded image checked against the batch's mask, and the mask put after
// its pixels in the slot.
void Accept(ImageInHand* hand, const std::string& input, const RunSettings& settings) {
  RunResult& result = hand->result;
  for (const std::string& note : hand->image.notes) result.notes.push_back(input + ": " + note);
  const DecodedImage& image = hand->image;
  if (settings.mask != nullptr &&
      (image.width != settings.maskWidth || image.height != settings.maskHeight)) {
    result.status = RunStatus::kFailed;
    result.failure = "the mask " + settings.maskPath + " is " + std::to_string(settings.maskWidth) +
                     " x " + std::to_string(settings.maskHeight) + ", the image " + input + " " +
                     std::to_string(image.width) + " x " + std::to_string(image.height);
    return;
  }
  // Transparent pixels are no part of the picture: they do not count.
  hand->selection = AlphaSelection(image, settings.mask);
  const std::vector<std::uint8_t>* mask =
      hand->selection.empty() ? settings.mask : &hand->selection;
  if (hand->image.external != nullptr && mask != nullptr && !mask->empty()) {
    std::copy(mask->begin(), mask->end(),
              hand->image.external + static_cast<std::size_t>(image.width) * image.height *
                                         image.planes);
  }
  hand->decoded = true;
  if (!settings.reviewFolder.empty()) {
    hand->reviewFolder = settings.reviewFolder;
    hand->review = std::make_shared<ImageReview>();
    if (image.metadata.get_image() != nullptr && image.metadata.get_typeof(VIPS_META_ORIENTATION)) {
      hand->review->orientation = image.metadata.get_int(VIPS_META_ORIENTATION);
    }
    ReviewBefore(hand->review.get(), image.data(), image.width, image.height, image.planes,
                 settings.mask, hand->reviewFolder, ReviewStem(hand->index));
  }
}

}  // namespace

void DecodeStep(ImageInHand* hand, const std::string& input, const RunSettings& settings) {
  hand->started = std::chrono::steady_clock::now();
  hand->input = input;
  PixelTarget into;
  if (hand->slot != nullptr) {
    // Room for the mask after the pixels, where a host that maps the slot
    // finds it.
    into = [hand](std::size_t bytes) { return hand->slot->Reserve(bytes + MaskRoom(bytes)); };
  }
  Outcome decoded = DecodeImage(input, settings.colours, &hand->image, into);
  if (!decoded.done()) {
    hand->result.status = decoded.stopped() ? RunStatus::kStopped : RunStatus::kFailed;
    hand->result.failure = decoded.failure();
    return;
  }
  Accept(hand, input, settings);
}

void AdoptStep(ImageInHand* hand, DecodedImage image, const std::string& input,
               const RunSettings& settings) {
  hand->started = std::chrono::steady_clock::now();
  hand->input = input;
  hand->image = std::move(image);
  DecodedImage& held = hand->image;
  std::size_t bytes = held.pixels.size();
  std::uint8_t* at = hand->slot != nullptr && held.external == nullptr && bytes > 0
                         ? hand->slot->Reserve(bytes + MaskRoom(bytes))
                         : nullptr;
  if (at != nullptr) {
    // One copy in memory, against a decode or the pipes both ways.
    std::copy(held.pixels.begin(), held.pixels.end(), at);
    held.external = at;
    held.pixels = std::vector<std::uint8_t>();
  }
  Accept(hand, input, settings);
}

void HostStep(ImageInHand* hand, HostProcess* host, const std::string& input,
              const RunSettings& settings) {
  if (!hand->decoded) return;
  // The module changes the pixels (in place, in a slot); a blend needs them
  // as they were.
  const DecodedImage& image = hand->image;
  const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * image.planes;
  std::vector<std::uint8_t> original;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  const bool noColour = HasNoColour(image.data(), count, image.planes);
  if (settings.strength < kFullStrength || image.holdsMore || settings.keep != Keep::kNothing ||
      noColour) {
    original.assign(image.data(), image.data() + bytes);
  }
  RunSettings counted = settings;
  if (!hand->selection.empty()) {
    counted.mask = &hand->selection;
    counted.maskWidth = image.width;
    counted.maskHeight = image.height;
  }
  RunResult ran = RunModule(host, &hand->image, counted, &hand->answer, hand->slot);
  std::uint8_t* result = ResultPixels(hand->image, hand->answer);
  // The file's own values go through per-plane tables alone: a kept
  // lightness or colour, or a grey image's rule, is made the 8-bit way.
  if (ran.status == RunStatus::kDone && image.holdsMore && result != nullptr &&
      settings.keep == Keep::kNothing && !noColour) {
    // Read before the blend: the file's values are blended unrounded.
    hand->tablesKnown =
        ReadTablesOff(original.data(), result, count, image.planes, &hand->tables);
    hand->tablesStrength = settings.strength;
  }
  if (ran.status == RunStatus::kDone && !original.empty() && result != nullptr) {
    std::string note =
        FinishMatch(original.data(), result, count, image.planes, settings.keep, settings.strength);
    if (!note.empty()) ran.notes.push_back(input + ": " + note);
  }
  ran.notes.insert(ran.notes.begin(), hand->result.notes.begin(), hand->result.notes.end());
  if (ran.status == RunStatus::kFailed && !ran.failure.empty())
    ran.failure = input + ": " + ran.failure;
  hand->result = ran;
}

void MapStep(ImageInHand* hand, const Look& look, const std::string& input,
             const RunSettings& settings) {
  if (!hand->decoded) return;
  const DecodedImage& image = hand->image;
  RunResult& result = hand->result;
  if (!MapThroughLook(image.pixels, image.width, image.height, image.planes, look,
                      &hand->answer.pixels, &result.failure)) {
    result.failure = input + ": " + result.failure;
    result.status = RunStatus::kFailed;
    return;
  }
  std::string note =
      FinishMatch(image.pixels.data(), hand->answer.pixels.data(),
                  static_cast<std::size_t>(image.width) * image.height, image.planes,
                  settings.keep, settings.strength);
  if (!note.empty()) result.notes.push_back(input + ": " + note);
  hand->answer.width = image.width;
  hand->answer.height = image.height;
  hand->answer.planes = image.planes;
  result.status = RunStatus::kDone;
  // A 1D look is three tables, which the file's own values can go through
  // too (blended at the run's strength, as the pixels were); a 3D look, a
  // kept lightness or colour and a grey image's rule are made the 8-bit way.
  hand->tablesKnown = image.holdsMore && !look.threeD() && settings.keep == Keep::kNothing &&
                      note.empty();
  hand->tables = look.tables;
  hand->tablesStrength = settings.strength;
}

void SaveStep(ImageInHand* hand, const std::string& output, const RunSettings& settings) {
  RunResult& ran = hand->result;
  const std::uint8_t* pixels = ResultPixels(hand->image, hand->answer);
  if (pixels == nullptr && ran.unchanged) pixels = hand->image.data();
  // The page shows the 8-bit result the module gave, whatever is written.
  const std::uint8_t* reviewed = pixels;
  const DecodedImage* source = &hand->image;
  DecodedImage fromFile;
  bool madeFromFile = false;
  if (pixels != nullptr && ran.status == RunStatus::kDone && hand->image.holdsMore &&
      (hand->tablesKnown || ran.unchanged) && Extension(output) != ".gif" && !output.empty()) {
    // The file's own values through the tables: its depth and the colours
    // beyond sRGB kept (a GIF, written in sRGB, is made the 8-bit way).
    const LevelCurves curves = CurvesOf(ran.unchanged ? IdentityTables() : hand->tables,
                                        ran.unchanged ? kFullStrength : hand->tablesStrength);
    Outcome made = MapFileValues(hand->input, curves, settings.colours, &fromFile, &madeFromFile);
    if (!made.done()) {
      ran.status = made.stopped() ? RunStatus::kStopped : RunStatus::kFailed;
      ran.failure = made.failure();
      madeFromFile = false;
    } else if (madeFromFile) {
      pixels = fromFile.data();
      source = &fromFile;
    }
  }
  if (!madeFromFile && pixels != nullptr && ran.unchanged && hand->image.inSrgb &&
      ran.status == RunStatus::kDone) {
    // The module left the image alone: it is written as the file holds it,
    // not by way of sRGB and back, which rounds and clips colours past sRGB.
    DecodedImage stored;
    Outcome again = DecodeImageAsStored(hand->input, &stored);
    if (!again.done()) {
      ran.status = again.stopped() ? RunStatus::kStopped : RunStatus::kFailed;
      ran.failure = again.failure();
    } else {
      hand->image = std::move(stored);
      pixels = hand->image.data();
      reviewed = pixels;
    }
  }
  if (hand->decoded && ran.status == RunStatus::kDone && !output.empty() && pixels != nullptr) {
    std::vector<std::string> notes;
    // A stop that came during the save keeps the output as it was.
    Outcome saved = WriteOutput(
        output,
        [&](TemporaryOutput* into) {
          return SaveResult(output, into, *source, pixels, settings.save, &notes);
        },
        TemporaryOutput::GoneFolder::kMakeAgain);
    if (!saved.done()) {
      ran.status = saved.stopped() ? RunStatus::kStopped : RunStatus::kFailed;
      ran.failure = saved.failure();
    } else {
      for (const std::string& note : notes) ran.notes.push_back(output + ": " + note);
      if (hand->review) {
        ReviewAfter(hand->review.get(), reviewed, hand->image.width,
                    hand->image.height, hand->image.planes, hand->reviewFolder,
                    ReviewStem(hand->index));
      }
    }
  }
  ran.review = std::move(hand->review);
  // What is left of the image goes now, not with the next one.
  hand->answer = HostAnswer{};
  hand->image = DecodedImage{};
  ran.seconds = SecondsSince(hand->started);
}

RunResult RunOnFile(HostProcess* host, const std::string& input, const std::string& output,
                    const RunSettings& settings) {
  ImageInHand hand;
  DecodeStep(&hand, input, settings);
  HostStep(&hand, host, input, settings);
  SaveStep(&hand, output, settings);
  return hand.result;
}
