// image_run.cpp - the steps of one image, and the one place an answer is
// turned into a status and words.
#include "command/image_run.h"

#include <chrono>
#include <utility>

#include "command/level_mapping.h"
#include "command/signals.h"
#include "command/strength.h"
#include "contract/recorded_settings.h"

bool SelectsAnything(const std::vector<std::uint8_t>& mask) {
  for (std::uint8_t m : mask) {
    if (m > 128) return true;
  }
  return false;
}

RunResult RunModule(HostProcess* host, DecodedImage* decoded, const RunSettings& settings,
                    HostAnswer* answer) {
  const DecodedImage& image = *decoded;
  RunResult result;
  HostRequest request;
  request.kind = RequestKind::kRun;
  request.mode = settings.mode;
  request.showDialog = settings.dialog;
  request.width = image.width;
  request.height = image.height;
  request.planes = image.planes;
  request.pixels = std::move(decoded->pixels);
  if (settings.mask != nullptr && !settings.mask->empty()) request.mask = *settings.mask;
  std::string error;
  ExchangeOutcome outcome = host->Exchange(request, answer, &error);
  if (outcome == ExchangeOutcome::kStopped) {
    result.status = RunStatus::kStopped;
    return result;
  }
  if (outcome == ExchangeOutcome::kBroken) {
    result.status = RunStatus::kHostBroken;
    result.failure = error;
    result.hostSaid = host->ErrorOutput();
    return result;
  }
  result.recordedMode = answer->recordedMode;
  if (!answer->hostError.empty()) {
    // A host that could not load the module says so in a describe answer
    // and ends: nothing later can run either.
    result.status = answer->kind == RequestKind::kRun ? RunStatus::kFailed : RunStatus::kHostBroken;
    result.failure = answer->hostError;
    return result;
  }
  if (answer->result == kResultUserCancelled && StopSignal() != 0) {
    result.status = RunStatus::kStopped;
    return result;
  }
  if (answer->result != 0) {
    result.failure = answer->resultText.empty()
                         ? "the filter module failed (code " + std::to_string(answer->result) + ")"
                         : answer->resultText;
    return result;
  }
  bool pixels = !answer->pixels.empty();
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
  return result;
}

namespace {

double SecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

void DecodeStep(ImageInHand* hand, const std::string& input, const RunSettings& settings) {
  hand->started = std::chrono::steady_clock::now();
  RunResult& result = hand->result;
  if (!DecodeImage(input, &hand->image, &result.failure)) {
    result.status = StopSignal() != 0 ? RunStatus::kStopped : RunStatus::kFailed;
    return;
  }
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
  hand->decoded = true;
}

void HostStep(ImageInHand* hand, HostProcess* host, const std::string& input,
              const RunSettings& settings) {
  if (!hand->decoded) return;
  // The module's run takes the pixels; a blend needs them afterwards.
  std::vector<std::uint8_t> original;
  if (settings.strength < kFullStrength) original = hand->image.pixels;
  RunResult ran = RunModule(host, &hand->image, settings, &hand->answer);
  const DecodedImage& image = hand->image;
  if (ran.status == RunStatus::kDone && !original.empty() &&
      hand->answer.pixels.size() == original.size()) {
    BlendPixels(original.data(), hand->answer.pixels.data(),
                static_cast<std::size_t>(image.width) * image.height, image.planes,
                settings.strength);
  }
  ran.notes.insert(ran.notes.begin(), hand->result.notes.begin(), hand->result.notes.end());
  if (ran.status == RunStatus::kFailed && !ran.failure.empty())
    ran.failure = input + ": " + ran.failure;
  hand->result = ran;
}

void MapStep(ImageInHand* hand, const LevelTables& tables, const std::string& input) {
  if (!hand->decoded) return;
  const DecodedImage& image = hand->image;
  RunResult& result = hand->result;
  if (!MapThroughTables(image.pixels, image.width, image.height, image.planes, tables,
                        &hand->answer.pixels, &result.failure)) {
    result.failure = input + ": " + result.failure;
    result.status = RunStatus::kFailed;
    return;
  }
  hand->answer.width = image.width;
  hand->answer.height = image.height;
  hand->answer.planes = image.planes;
  result.status = RunStatus::kDone;
}

void SaveStep(ImageInHand* hand, const std::string& output) {
  RunResult& ran = hand->result;
  if (hand->decoded && ran.status == RunStatus::kDone && !output.empty() &&
      !hand->answer.pixels.empty()) {
    TemporaryOutput temporary;
    std::vector<std::string> notes;
    bool written = temporary.Create(output, &ran.failure) &&
                   SaveResult(output, &temporary, hand->image, hand->answer.pixels.data(), &notes,
                              &ran.failure);
    // A stop that came during the save keeps the output as it was.
    if (written && StopSignal() != 0) written = false;
    if (!written || !temporary.Commit(&ran.failure)) {
      temporary.Discard();
      ran.status = StopSignal() != 0 ? RunStatus::kStopped : RunStatus::kFailed;
    } else {
      for (const std::string& note : notes) ran.notes.push_back(output + ": " + note);
    }
  }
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
  SaveStep(&hand, output);
  return hand.result;
}
