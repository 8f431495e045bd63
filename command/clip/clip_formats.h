// clip_formats.h - what a video clip is to the command, and the ffmpeg and
// ffprobe command lines that read, sample and re-encode one. Nothing here
// runs a program; every line is an argument vector, never shell text.
//
// Paths reach ffmpeg as "file:PATH", so no name (one that starts with '-',
// "concat:...", "http:...", "pipe:...") can change what ffmpeg opens, and
// the LUT's path is escaped for the filter graph.
//
// Re-encoding, by the output's extension (visually lossless by default):
//   .mp4 .m4v .mov .mkv  H.264 (libx264), CRF 17, preset medium
//   .webm                VP9 (libvpx-vp9), CRF 20 at constant quality
// The pixel format stays the clip's when the encoder takes it (4:2:0, 4:2:2
// or 4:4:4, 8 or 10 bits), 4:2:0 otherwise; its colour tags (primaries,
// transfer, matrix, range) are written again as the clip had them, and the
// way back from RGB uses the clip's matrix and range. The first
// video stream is graded; audio, subtitles, chapters and the container's
// metadata are copied (audio that WebM cannot hold becomes Opus, subtitles
// become the container's text kind). Frames keep their timestamps, so frame
// rate and duration stay; rotation stays as a tag, the pixels unturned.
#pragma once

#include <string>
#include <vector>

// Whether a path names a clip, by its extension.
bool IsClipPath(const std::string& path);

struct ClipFormat {
  const char* extension;
  const char* muxer;
  bool vp9;
};
// The format for an output path, or nullptr when the command writes no clip
// with that extension.
const ClipFormat* ClipOutputFormat(const std::string& path);
// The extensions clips may be written with, for messages: ".mp4, .m4v, ...".
std::string ClipOutputExtensions();

struct ClipInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double seconds = 0;   // 0 when ffprobe does not know
  long long frames = 0;  // counted by the container, or estimated; 0 unknown
  std::string pixelFormat;
  std::string colourPrimaries, colourTransfer, colourSpace, colourRange;
  std::vector<std::string> audioCodecs;
};

std::vector<std::string> ProbeArguments(const std::string& path);
// ffprobe's compact output for ProbeArguments. False with one line.
bool ParseProbe(const std::string& text, ClipInfo* info, std::string* error);

// The frames of the clip to sample: frameCount spread evenly over it, as
// raw RGB (3 bytes a pixel, width x height, unturned) on standard output.
std::vector<std::string> SampleArguments(const std::string& path, const ClipInfo& info,
                                         long long frameCount);

// The clip's one frame at `seconds` (to the millisecond), as SampleArguments
// gives its frames: raw RGB, unturned, on standard output.
std::vector<std::string> FrameArguments(const std::string& path, double seconds);

// The clip through the LUT into temporaryPath, in format's muxer, with
// progress lines on standard output.
std::vector<std::string> EncodeArguments(const std::string& path, const ClipInfo& info,
                                         const std::string& lutPath, const ClipFormat& format,
                                         const std::string& temporaryPath);

// "file:" in front: ffmpeg takes the rest as a file name, whatever it is.
std::string FfmpegFile(const std::string& path);
// A value for a filter's option, escaped for the option and for the graph.
std::string FilterValue(const std::string& value);
