// module_run.h - one run of the filter module on pixels the plug-in read
// from a layer, through the orvane command's host process under Wine, with
// the statistics file handled as the command handles it.
//
// The host program and the module lie beside the plug-in's own binary (the
// folder GIMP runs it from). It touches the Wine prefix's statistics file
// (under the lock the command's runs share, journaled the same way), the
// statistics file the caller names, the pixel slot it is handed and nothing
// else of the user's.
#pragma once

#include <cstdint>
#include <string>

#include "command/wine/pixel_slot.h"

struct ModuleJob {
  std::uint32_t mode = 0;  // a mode code of contract/recorded_settings.h
  bool dialog = false;     // the module's own dialog, which may choose another mode
  // Analyze keeps its statistics here too; Apply reads these instead of the
  // prefix's own. Empty: the prefix's own file alone.
  std::string statisticsFile;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planes = 0;  // 3 or 4
  bool hasMask = false;      // the mask lies in the slot right after the pixels
};

struct ModuleResult {
  bool ok = false;
  std::string error;  // one line when not ok
  bool cancelled = false;  // not ok: Cancel in the module's dialog
  // The mode the module ran: the job's, or the one chosen in its dialog.
  std::uint32_t ranMode = 0;
  // The slot now holds the module's output, in the layout it was handed.
  bool pixelsChanged = false;
  // The module ran no pass (it runs none in some hosts, or in a mode it does
  // not know): no statistics were written and no pixel changed.
  bool noPass = false;
};

// While the host works, `tick` is called on this thread every tenth of a
// second or so (GIMP's progress bar); it may be null.
using WaitTick = void (*)(void* context);

// Runs the module on the job's pixels, which (with the mask after them when
// hasMask) lie at the start of slot.
ModuleResult RunFilterModule(const ModuleJob& job, PixelSlot* slot, WaitTick tick,
                             void* tickContext);

// The module's about box; it needs a display, which the caller has checked.
ModuleResult ShowModuleAbout();
