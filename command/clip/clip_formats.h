// clip_formats.h - what a video clip is to the command, and the ffmpeg and
// ffprobe command lines that read, sample and re-encode one. Nothing here
// runs a program; every line is an argument vector, never shell text.
//
// What ffmpeg may open is pinned: paths reach it as "file:PATH", so no name
// (one that starts with '-', "concat:...", "http:...", "pipe:...") can
// change what it opens; only the file protocol is allowed, and only
// demuxers of clip containers that hold their own frames (a playlist, a
// list of files or an image sequence names other files through its
// contents, which "file:" does not guard). Once probed, the demuxer is fixed
// to the one ffprobe found. The LUT's path is escaped for the filter graph.
//
// Re-encoding keeps the clip's codec family where the container takes it
// and plays it (ChooseEncoder says which, docs/series.md lists it), at
// visually lossless settings; the bit depth stays, and so do transparency,
// the field order, the colour tags (primaries, transfer, matrix, range),
// audio (re-encoded only where the container cannot take it), subtitles,
// chapters, attachments, cover art and the container's metadata. Frames
// keep their timestamps, so frame rate and duration stay; rotation stays as
// a tag, the pixels unturned. The trip to RGB and back keeps levels
// (accurate rounding, full chroma interpolation) and uses the clip's matrix
// and range both ways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether a path names a clip, by its extension.
bool IsClipPath(const std::string& path);

enum class Container { kMp4, kMov, kMatroska, kWebm };

struct ClipFormat {
  const char* extension;
  const char* muxer;
  Container container;
};
// The format for an output path, or nullptr when the command writes no clip
// with that extension.
const ClipFormat* ClipOutputFormat(const std::string& path);
// The extensions clips may be written with, for messages: ".mp4, .m4v, ...".
std::string ClipOutputExtensions();

struct ClipInfo {
  std::string demuxer;  // ffprobe's format_name, one of the clip demuxers
  int videoStream = 0;  // the graded stream's index (the first video that is no cover)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double seconds = 0;        // 0 when ffprobe does not know
  long long frames = 0;      // the video stream's own frames (its packets, counted)
  long long statedFrames = 0;  // what the container says it holds; 0 unknown
  std::string codec, profile;  // of the graded video stream
  std::string pixelFormat, fieldOrder;
  std::string colourPrimaries, colourTransfer, colourSpace, colourRange;
  bool alpha = false;  // a pixel format with alpha, or VP9's alpha side data
  int bits = 8;        // the bit depth of its samples
  std::vector<std::string> audioCodecs;
  std::vector<int> coverStreams;  // attached pictures, by stream index
  bool attachments = false;       // fonts and other attached files
  int rotation = 0;               // the display matrix's turn, in degrees
};

// The demuxers a clip may be read by, as ffmpeg's format whitelist.
const char* ClipDemuxers();

std::vector<std::string> ProbeArguments(const std::string& path);
// ffprobe's compact output for ProbeArguments. False with one line.
bool ParseProbe(const std::string& text, ClipInfo* info, std::string* error);
// What to say of a probe that ffprobe's first error line shows refused by
// the whitelist, naming the demuxer as what it is; "" for any other line.
std::string ProbeFailure(const std::string& ffprobeSaid);

// ffmpeg's first error line made one line of a message: its first word is
// the cause (those after it say what failed because of it, and the last is
// often cut off), without its "[mp4 @ 0x...] " context, the "file:PATH: "
// the message says already, control characters or a trailing " -- ".
std::string FfmpegReason(const std::string& firstLine, const std::string& path);

// Whether the clip's container says it holds more frames than it does
// (a file cut short).
bool EndsEarly(const ClipInfo& info);
// The transfer's name when the clip is HDR (PQ or HLG), else "".
std::string HdrTransfer(const ClipInfo& info);

// What ffmpeg reads the clip with: the pinned input, the decoder that sees
// VP9's alpha when the clip has it.
std::vector<std::string> InputArguments(const std::string& path, const ClipInfo& info);

// The frames of the clip to sample: frameCount spread evenly over it, as
// raw RGB (3 bytes a pixel, or 4 with alpha; width x height, unturned) on
// standard output.
std::vector<std::string> SampleArguments(const std::string& path, const ClipInfo& info,
                                         long long frameCount);
// One frame at `at` seconds, as raw RGB (3 bytes a pixel), turned upright
// as a player shows it (its sides swapped for a quarter turn).
std::vector<std::string> FrameArguments(const std::string& path, const ClipInfo& info,
                                        double at);
// The clip a grading wrote to format, as FrameArguments reads it: its own
// demuxer, its graded stream first, its size as ChooseEncoder made it.
ClipInfo GradedClipInfo(const ClipInfo& source, const ClipFormat& format);

struct EncoderChoice {
  std::string encoder;               // libx264, libx265, libvpx-vp9 or prores_ks
  std::vector<std::string> options;  // -c:v:0 encoder, its settings, the tag
  std::string pixelFormat;
  std::uint32_t width = 0, height = 0;  // the output's size (an odd side padded)
  bool keepsAlpha = false;
  bool interpolates = false;  // the LUT looked up between its levels (above 8 bits)
};
// The encoder, pixel format and size for the clip into format.
EncoderChoice ChooseEncoder(const ClipInfo& info, const ClipFormat& format);

// Whether cover pictures (attached to an MP4 or MOV as a stream) go into
// format: MP4 and MOV only.
bool CoversKept(const ClipFormat& format);

// The clip through the LUT into temporaryPath, in format's muxer, with
// progress lines on standard output; threeD: the LUT is 3D (lut3d,
// tetrahedral), otherwise 1D (lut1d, nearest).
std::vector<std::string> EncodeArguments(const std::string& path, const ClipInfo& info,
                                         const std::string& lutPath, const ClipFormat& format,
                                         const std::string& temporaryPath, bool threeD = false);

// "file:" in front: ffmpeg takes the rest as a file name, whatever it is.
std::string FfmpegFile(const std::string& path);
// A value for a filter's option, escaped for the option and for the graph.
std::string FilterValue(const std::string& value);
