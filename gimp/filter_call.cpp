// filter_call.cpp - the region read, handed over through a pixel slot, and
// written back: 8-bit perceptual layers byte for byte as the module wrote
// them, deeper ones through the tables read back off the module's strip.
#include "gimp/filter_call.h"

#include <cstring>
#include <new>
#include <vector>

#include "command/wine/pixel_slot.h"
#include "contract/recorded_settings.h"
#include "gimp/counted_selection.h"
#include "gimp/deep_levels.h"
#include "gimp/layer_io.h"
#include "gimp/module_run.h"
#include "host/protocol.h"

namespace {

FilterOutcome Failure(std::string why) {
  FilterOutcome o;
  o.error = std::move(why);
  return o;
}

// The progress bar is GIMP's; one that fails is left alone from then on,
// the run going on without it.
bool progressShown = true;

void Pulse(void*) {
  if (progressShown && !gimp_progress_pulse()) progressShown = false;
}

void Progress(double done) {
  if (progressShown && !gimp_progress_update(done)) progressShown = false;
}

// The editor's selection over the region, or empty when the image has none;
// a selection under which the module would count nothing is refused, as the
// command refuses a mask that selects nothing.
bool SelectionOf(const LayerRegion& region, std::vector<std::uint8_t>* selection,
                 std::string* error) {
  if (!region.selection) return true;
  selection->resize(static_cast<std::size_t>(region.width) * region.height);
  if (!ReadSelection(region, selection->data(), error)) return false;
  if (!SelectsAnyPixel(*selection)) {
    *error = "no pixel of the layer is more than half selected";
    return false;
  }
  return true;
}

// The module's run over the job in the slot, and what came of it.
FilterOutcome Run(const ModuleJob& job, PixelSlot* slot, ModuleResult* result) {
  Pulse(nullptr);
  *result = RunFilterModule(job, slot, Pulse, nullptr);
  if (!result->ok) {
    FilterOutcome failed = Failure(result->error);
    failed.cancelled = result->cancelled;
    return failed;
  }
  FilterOutcome o;
  o.ok = true;
  o.ranMode = result->ranMode;
  if (result->noPass) {
    o.note = result->ranMode == kModeAnalyze
                 ? "the module ran no pass, so nothing was analyzed"
                 : "the module ran no pass, so the layer is unchanged";
  }
  return o;
}

// The layer's size as the module takes it, checked before anything is made
// room for, and its selection.
struct LayerShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planes = 0;
  std::vector<std::uint8_t> selection;
};

bool ShapeOf(const LayerRegion& region, LayerShape* shape, std::string* error) {
  shape->width = static_cast<std::uint32_t>(region.width);
  shape->height = static_cast<std::uint32_t>(region.height);
  shape->planes = RegionPlanes(region);
  if (!ImageFieldsValid(shape->width, shape->height, shape->planes, error)) {
    *error = "the layer is larger than the module's host takes: " + *error;
    return false;
  }
  return SelectionOf(region, &shape->selection, error);
}

ModuleJob JobFor(const FilterCall& call, std::uint32_t width, std::uint32_t height,
                 std::uint32_t planes, bool hasMask) {
  ModuleJob job;
  job.mode = call.mode;
  job.dialog = call.dialog;
  job.statisticsFile = call.statisticsFile;
  job.width = width;
  job.height = height;
  job.planes = planes;
  job.hasMask = hasMask;
  return job;
}

FilterOutcome RunEightBit(const FilterCall& call, const LayerRegion& region) {
  LayerShape shape;
  std::string error;
  if (!ShapeOf(region, &shape, &error)) return Failure(error);
  const std::uint32_t width = shape.width, height = shape.height, planes = shape.planes;
  const std::vector<std::uint8_t>& selection = shape.selection;
  PixelSlot slot;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::uint8_t* pixels = slot.Reserve(SharedBytes(width, height, planes, true));
  if (pixels == nullptr) return Failure("not enough memory for the layer");
  if (!ReadRegion(region, pixels, &error)) return Failure(error);
  const std::vector<std::uint8_t> counted = CountedSelection(pixels, count, planes, selection);
  const std::size_t pixelBytes = count * planes;
  if (!counted.empty()) std::memcpy(pixels + pixelBytes, counted.data(), count);

  ModuleResult result;
  FilterOutcome o = Run(JobFor(call, width, height, planes, !counted.empty()), &slot, &result);
  if (!o.ok || !result.pixelsChanged) return o;
  Progress(0.9);
  if (!WriteRegion(region, slot.data(), &error)) return Failure(error);
  return o;
}

FilterOutcome RunDeep(const FilterCall& call, const LayerRegion& region) {
  LayerShape shape;
  std::string error;
  // Checked before the floats are made room for.
  if (!ShapeOf(region, &shape, &error)) return Failure(error);
  const std::uint32_t width = shape.width, height = shape.height, planes = shape.planes;
  const std::vector<std::uint8_t>& selection = shape.selection;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<float> values(count * planes);
  if (!ReadRegion(region, values.data(), &error)) return Failure(error);
  LevelImage levels;
  if (!LevelsWithStrip(values.data(), width, height, planes, &levels, &error)) {
    return Failure(error);
  }
  SetLayerMask(&levels, CountedSelection(levels.pixels.data(), count, planes, selection));

  PixelSlot slot;
  const std::size_t pixelBytes = levels.pixels.size();
  std::uint8_t* into = slot.Reserve(pixelBytes + levels.mask.size());
  if (into == nullptr) return Failure("not enough memory for the layer");
  std::memcpy(into, levels.pixels.data(), pixelBytes);
  std::memcpy(into + pixelBytes, levels.mask.data(), levels.mask.size());

  ModuleResult result;
  FilterOutcome o = Run(JobFor(call, levels.width, levels.height, planes, true), &slot, &result);
  if (!o.ok || !result.pixelsChanged) return o;
  Progress(0.8);
  MapValues(values.data(), count, planes, TablesOffLevelStrip(levels, slot.data()));
  Progress(0.9);
  if (!WriteRegion(region, values.data(), &error)) return Failure(error);
  return o;
}

}  // namespace

FilterOutcome RunFilterOnDrawable(const FilterCall& call) {
  LayerRegion region;
  std::string error;
  if (!FindRegion(call.image, call.drawable, &region, &error)) return Failure(error);
  // A layer within the host's limits can still be more than this machine
  // holds at once (a deep one as floats, levels and the slot).
  try {
    return region.deep ? RunDeep(call, region) : RunEightBit(call, region);
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory for the layer (" + std::to_string(region.width) + " x " +
                   std::to_string(region.height) + ")");
  }
}
