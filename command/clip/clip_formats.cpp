// clip_formats.cpp - the tables and the argument vectors.
#include "command/clip/clip_formats.h"

#include <cstdio>
#include <cstdlib>

#include "command/os/paths.h"

namespace {

constexpr const char* kClipExtensions[] = {
    ".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".mts", ".m2ts", ".ts",
    ".mpg", ".mpeg", ".wmv", ".flv", ".ogv", ".3gp", ".mxf", ".dv",
};

constexpr ClipFormat kOutputFormats[] = {
    {".mp4", "mp4", false}, {".m4v", "mp4", false},      {".mov", "mov", false},
    {".mkv", "matroska", false}, {".webm", "webm", true},
};

// Pixel formats the encoders take as they are.
constexpr const char* kKeptPixelFormats[] = {
    "yuv420p", "yuv422p", "yuv444p", "yuv420p10le", "yuv422p10le", "yuv444p10le",
};

bool Known(const std::string& value) { return !value.empty() && value != "unknown"; }

// ffprobe's name of a matrix as the scale filter spells it, or "".
std::string ScaleMatrix(const std::string& colourSpace) {
  const std::pair<const char*, const char*> names[] = {
      {"bt709", "bt709"},         {"smpte170m", "smpte170m"}, {"bt470bg", "bt470"},
      {"bt2020nc", "bt2020"},     {"bt2020c", "bt2020"},      {"fcc", "fcc"},
      {"smpte240m", "smpte240m"},
  };
  for (const auto& n : names) {
    if (colourSpace == n.first) return n.second;
  }
  return "";
}

std::string Field(const std::string& line, const std::string& key) {
  std::size_t at = 0;
  while (at <= line.size()) {
    std::size_t end = line.find('|', at);
    if (end == std::string::npos) end = line.size();
    std::string part = line.substr(at, end - at);
    if (part.compare(0, key.size() + 1, key + "=") == 0) return part.substr(key.size() + 1);
    at = end + 1;
  }
  return "";
}

// "30000/1001" -> 29.97; 0 when it is not a rate.
double Rate(const std::string& text) {
  std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::atof(text.c_str());
  double d = std::atof(text.c_str() + slash + 1);
  return d > 0 ? std::atof(text.substr(0, slash).c_str()) / d : 0;
}

}  // namespace

bool IsClipPath(const std::string& path) {
  std::string ext = Extension(path);
  for (const char* e : kClipExtensions) {
    if (ext == e) return true;
  }
  return false;
}

const ClipFormat* ClipOutputFormat(const std::string& path) {
  std::string ext = Extension(path);
  for (const ClipFormat& f : kOutputFormats) {
    if (ext == f.extension) return &f;
  }
  return nullptr;
}

std::string ClipOutputExtensions() {
  std::string list;
  for (const ClipFormat& f : kOutputFormats) list += (list.empty() ? "" : ", ") + std::string(f.extension);
  return list;
}

std::string FfmpegFile(const std::string& path) { return "file:" + path; }

std::string FilterValue(const std::string& value) {
  // First for the option's own parser (':' ends a value), then for the
  // graph's (',', ';' and brackets end a filter).
  std::string option;
  for (char c : value) {
    if (c == '\\' || c == '\'' || c == ':') option += '\\';
    option += c;
  }
  std::string graph;
  for (char c : option) {
    if (c == '\\' || c == '\'' || c == ',' || c == ';' || c == '[' || c == ']') graph += '\\';
    graph += c;
  }
  return graph;
}

std::vector<std::string> ProbeArguments(const std::string& path) {
  return {"ffprobe", "-v", "error", "-show_entries",
          "stream=codec_type,codec_name,width,height,nb_frames,avg_frame_rate,r_frame_rate,"
          "pix_fmt,color_primaries,color_transfer,color_space,color_range:format=duration",
          "-of", "compact", FfmpegFile(path)};
}

bool ParseProbe(const std::string& text, ClipInfo* info, std::string* error) {
  *info = ClipInfo{};
  bool video = false;
  double rate = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("format|", 0) == 0) {
      info->seconds = std::atof(Field(line, "duration").c_str());
      continue;
    }
    if (line.rfind("stream|", 0) != 0) continue;
    std::string type = Field(line, "codec_type");
    if (type == "audio") info->audioCodecs.push_back(Field(line, "codec_name"));
    if (type != "video" || video) continue;
    video = true;
    long width = std::atol(Field(line, "width").c_str());
    long height = std::atol(Field(line, "height").c_str());
    if (width <= 0 || height <= 0 || width > 30000 || height > 30000) {
      *error = "its video stream has no size ffmpeg can decode";
      return false;
    }
    info->width = static_cast<std::uint32_t>(width);
    info->height = static_cast<std::uint32_t>(height);
    info->frames = std::atoll(Field(line, "nb_frames").c_str());
    rate = Rate(Field(line, "avg_frame_rate"));
    if (rate <= 0) rate = Rate(Field(line, "r_frame_rate"));
    info->pixelFormat = Field(line, "pix_fmt");
    info->colourPrimaries = Field(line, "color_primaries");
    info->colourTransfer = Field(line, "color_transfer");
    info->colourSpace = Field(line, "color_space");
    info->colourRange = Field(line, "color_range");
  }
  if (!video) {
    *error = "it has no video stream";
    return false;
  }
  if (info->frames <= 0 && info->seconds > 0 && rate > 0) {
    info->frames = static_cast<long long>(info->seconds * rate + 0.5);
  }
  return true;
}

std::vector<std::string> SampleArguments(const std::string& path, const ClipInfo& info,
                                         long long frameCount) {
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-v", "error",
                             "-noautorotate", "-i", FfmpegFile(path), "-map", "0:v:0"};
  if (info.frames > frameCount) {
    // Frame n is taken when n * k mod f < k: k frames in every f, evenly.
    std::string k = std::to_string(frameCount), f = std::to_string(info.frames);
    a.insert(a.end(), {"-vf", "select=lt(mod(n*" + k + "\\," + f + ")\\," + k + ")"});
  }
  a.insert(a.end(), {"-fps_mode", "passthrough", "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
  return a;
}

std::vector<std::string> FrameArguments(const std::string& path, double seconds) {
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", seconds);
  return {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-noautorotate", "-ss", at,
          "-i", FfmpegFile(path), "-map", "0:v:0", "-frames:v", "1", "-pix_fmt", "rgb24",
          "-f", "rawvideo", "pipe:1"};
}

std::vector<std::string> EncodeArguments(const std::string& path, const ClipInfo& info,
                                         const std::string& lutPath, const ClipFormat& format,
                                         const std::string& temporaryPath) {
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-nostats",
                             "-progress", "pipe:1", "-y", "-noautorotate", "-i",
                             FfmpegFile(path), "-map", "0:v:0", "-map", "0:a?", "-map", "0:s?",
                             "-map_metadata", "0", "-map_chapters", "0"};
  // The LUT works on RGB, which ffmpeg makes with the clip's own matrix;
  // back to YUV it would use its default (BT.601) whatever the clip's tag
  // says, so the way back is spelled out.
  std::string filter = "lut1d=file=" + FilterValue(lutPath) + ":interp=nearest";
  std::string matrix = ScaleMatrix(info.colourSpace);
  if (!matrix.empty()) {
    filter += ",scale=out_color_matrix=" + matrix;
    if (info.colourRange == "tv" || info.colourRange == "pc") {
      filter += ":out_range=" + info.colourRange;
    }
  }
  a.insert(a.end(), {"-filter:v:0", filter});
  std::string pixels = "yuv420p";
  for (const char* kept : kKeptPixelFormats) {
    if (info.pixelFormat == kept) pixels = kept;
  }
  if (info.pixelFormat == "yuvj420p" || info.pixelFormat == "yuvj422p" ||
      info.pixelFormat == "yuvj444p") {
    pixels = "yuv" + info.pixelFormat.substr(4);
  }
  if (format.vp9) {
    a.insert(a.end(), {"-c:v:0", "libvpx-vp9", "-crf", "20", "-b:v:0", "0", "-row-mt", "1"});
  } else {
    a.insert(a.end(), {"-c:v:0", "libx264", "-preset", "medium", "-crf", "17"});
  }
  a.insert(a.end(), {"-pix_fmt:v:0", pixels});
  if (Known(info.colourPrimaries)) a.insert(a.end(), {"-color_primaries:v:0", info.colourPrimaries});
  if (Known(info.colourTransfer)) a.insert(a.end(), {"-color_trc:v:0", info.colourTransfer});
  if (Known(info.colourSpace)) a.insert(a.end(), {"-colorspace:v:0", info.colourSpace});
  if (Known(info.colourRange)) {
    a.insert(a.end(), {"-color_range:v:0", info.colourRange});
  } else if (info.pixelFormat.rfind("yuvj", 0) == 0) {
    a.insert(a.end(), {"-color_range:v:0", "pc"});
  }
  bool webmAudio = true;
  for (const std::string& codec : info.audioCodecs) {
    webmAudio = webmAudio && (codec == "opus" || codec == "vorbis");
  }
  if (format.vp9 && !webmAudio) {
    a.insert(a.end(), {"-c:a", "libopus", "-b:a", "160k"});
  } else {
    a.insert(a.end(), {"-c:a", "copy"});
  }
  std::string muxer = format.muxer;
  a.insert(a.end(), {"-c:s", muxer == "matroska" ? "copy" : format.vp9 ? "webvtt" : "mov_text"});
  a.insert(a.end(), {"-fps_mode", "passthrough", "-f", muxer, FfmpegFile(temporaryPath)});
  return a;
}
