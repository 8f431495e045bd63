// clip_grading.h - a clip graded as a series: its frames sampled through
// ffmpeg into a stand-in (stand_in.h), and the clip re-encoded by ffmpeg
// through the LUT of the tables found (clip_formats.h says how).
//
// kClipFrames frames spread evenly over the whole clip are sampled (every
// frame of a shorter clip), each counting equally. The re-encoded clip goes
// to a hidden temporary file beside the output and is renamed into place
// only when ffmpeg finished it; a stop kills ffmpeg and removes the file.
//
// A clip cut short (fewer frames in the file than its container states) or
// one whose decode reports errors is a failure, before the module runs when
// the probe or the sampling sees it; with partialOk it is graded as far as
// its frames go, and a note says how many of how many. The LUT's private
// folder is held by a lock while the run lives, so a later run removes one
// a killed run left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/clip/clip_formats.h"
#include "command/grade/level_tables.h"
#include "command/grade/look.h"
#include "command/status/outcome.h"
#include "command/grade/stand_in.h"

constexpr long long kClipFrames = 64;

// ffprobe's view of the clip; a failure's line names it.
// Notes on a terminal what the grading keeps of HDR.
Outcome ProbeClip(const std::string& path, bool partialOk, ClipInfo* info);

// The sampled frames in a stand-in; *frames says how many.
// Frames with alpha count only their pixels more than half opaque, as an
// image's do.
Outcome SampleClip(const std::string& path, const ClipInfo& info, bool partialOk,
                   StandIn* standIn, long long* frames);

// The whole clip through the tables into output, with the progress line on
// a terminal. ffmpeg reads the tables as a LUT from a private folder of this
// run, removed afterwards.
Outcome EncodeClip(const std::string& path, const ClipInfo& info, const LevelTables& tables,
                   bool partialOk, const std::string& output);

// Removes the LUT folders of runs that were killed: those in folder no run
// holds.
void RemoveOrphanedLutFolders(const std::string& folder);

// The selection of a frame with alpha (4 bytes a pixel): 255 where more than
// half opaque, 0 elsewhere; empty when no pixel is (then every pixel counts).
std::vector<std::uint8_t> OpaqueSelection(const std::uint8_t* rgba, std::size_t pixels);
// The same through a look: a 3D look goes through ffmpeg's lut3d.
Outcome EncodeClip(const std::string& path, const ClipInfo& info, const Look& look,
                   bool partialOk, const std::string& output);

// What ffmpeg's -progress block says: the fraction of the clip done (0 to
// 1) from out_time_us, given the clip's length; -1 when the line says none.
double ProgressFraction(const std::string& line, double seconds);
