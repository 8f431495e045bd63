// settings_asked.cpp - the arguments put into a RunSettings, in one place for
// a batch and a series alike.
#include "command/cli/settings_asked.h"

#include "command/cli/said.h"
#include "command/run/run_inputs.h"
#include "contract/recorded_settings.h"

ColourValues ColoursAsked(const Arguments& a) {
  return a.rawValues ? ColourValues::kRaw : ColourValues::kInSrgb;
}

Outcome SettingsAsked(const Arguments& a, const std::string& first, bool dialog,
                      std::vector<std::uint8_t>* mask, RunSettings* settings) {
  std::uint32_t width = 0, height = 0;
  // Without a mask the first image is not opened at all, and the sides go on as 0 x 0.
  if (!a.mask.empty()) {
    Outcome step = ProbeImage(first, &width, &height);
    if (step.done()) step = LoadMask(a.mask, width, height, mask);
    // On failure *settings is left untouched. On success it points at *mask, so the caller must
    // keep that vector alive and in place for as long as the settings are used.
    if (!step.done()) return Said(step);
  }
  *settings = SettingsFor(a.applyAll ? kModeApplyAll : kModeApply, dialog, a.mask, *mask, width,
                          height);
  settings->strength = a.strength;
  settings->keep = a.keep;
  settings->save = SaveChoices{a.quality, a.lossless};
  settings->colours = ColoursAsked(a);
  return Outcome::Done();
}
