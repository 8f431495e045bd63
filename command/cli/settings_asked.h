// settings_asked.h - a run's settings as the command line asks for them: the
// mode, the mask decoded at the first image's size, --strength, --quality and
// --lossless, --raw-values. Reads the mask's file and the first image's
// header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/cli/arguments.h"
#include "command/image/colour_space.h"
#include "command/run/image_run.h"
#include "command/status/outcome.h"

ColourValues ColoursAsked(const Arguments& arguments);

// The settings of apply's pass (or Apply All's), the mask read into *mask,
// which they point at, at the size of the image at first; dialog as the run
// shows one. A failure is said.
Outcome SettingsAsked(const Arguments& arguments, const std::string& first, bool dialog,
                      std::vector<std::uint8_t>* mask, RunSettings* settings);
