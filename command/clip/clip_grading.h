// clip_grading.h - a clip graded as a series: its frames sampled through
// ffmpeg into a stand-in (stand_in.h), and the clip re-encoded by ffmpeg
// through the LUT of the tables found (clip_formats.h says how).
//
// kClipFrames frames spread evenly over the whole clip are sampled (every
// frame of a shorter clip), each counting equally. The re-encoded clip goes
// to a hidden temporary file beside the output and is renamed into place
// only when ffmpeg finished it; a stop kills ffmpeg and removes the file.
#pragma once

#include <string>

#include "command/clip/clip_formats.h"
#include "command/grade/level_tables.h"
#include "command/status/outcome.h"
#include "command/grade/stand_in.h"

constexpr long long kClipFrames = 64;

// ffprobe's view of the clip; a failure's line names it.
Outcome ProbeClip(const std::string& path, ClipInfo* info);

// The sampled frames in a stand-in; *frames says how many.
Outcome SampleClip(const std::string& path, const ClipInfo& info, StandIn* standIn,
                   long long* frames);

// The whole clip through the tables into output, with the progress line on
// a terminal. ffmpeg reads the tables as a LUT from a private folder of this
// run, removed afterwards.
Outcome EncodeClip(const std::string& path, const ClipInfo& info, const LevelTables& tables,
                   const std::string& output);

// What ffmpeg's -progress block says: the fraction of the clip done (0 to
// 1) from out_time_us, given the clip's length; -1 when the line says none.
double ProgressFraction(const std::string& line, double seconds);
