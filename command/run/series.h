// series.h - one set of tables for many images, found by the module's own
// Apply on a stand-in image (stand_in.h) in one run, so a series costs one
// module pause and every image of it is mapped alike.
//
// "Together" means each image counts equally, whatever its size: each has
// the same number of samples in the stand-in (all its pixels when the series
// fits, see stand_in.h). A mask selects among each image's samples.
#pragma once

#include <string>
#include <vector>

#include "command/wine/host_process.h"
#include "command/run/image_run.h"
#include "command/grade/level_tables.h"
#include "command/status/outcome.h"
#include "command/grade/stand_in.h"

// Reads every image's size, lays the stand-in out and fills it, decoding
// the images on every core (in settings.colours; settings.mask, when set, at
// each image's size).
// Failed for the first image, in the order given, that cannot be read.
Outcome SampleSeries(const std::vector<std::string>& images, const RunSettings& settings,
                     StandIn* standIn);

// The module's run (settings.mode; the stand-in's own mask) on the stand-in,
// which it takes, and the tables read off its strip when it is done.
RunResult FindTables(HostProcess* host, StandIn* standIn, const RunSettings& settings,
                     LevelTables* tables);
