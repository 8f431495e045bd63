// clip_formats.cpp - the tables and the argument vectors.
#include "command/clip/clip_formats.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "command/os/paths.h"
#include "host/protocol.h"

namespace {

// What can be read is wider than what can be written: an .avi or .mts passes IsClipPath, but
// ClipOutputFormat has no entry for it.
constexpr const char* kClipExtensions[] = {
    ".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".mts", ".m2ts", ".ts",
    ".mpg", ".mpeg", ".wmv", ".flv", ".ogv", ".3gp", ".mxf", ".dv",
};

// Extension, ffmpeg's muxer name, container. The muxer is always passed with -f, so the name of
// the temporary file need not end in the extension.
constexpr ClipFormat kOutputFormats[] = {
    {".mp4", "mp4", Container::kMp4},       {".m4v", "mp4", Container::kMp4},
    {".mov", "mov", Container::kMov},       {".mkv", "matroska", Container::kMatroska},
    {".webm", "webm", Container::kWebm},
};

// Containers whose frames are in the file itself. Not here, on purpose:
// hls, dash, concat, the image sequences and every other demuxer whose
// contents name further files to open.
constexpr const char* kClipDemuxers =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,mpegvideo,asf,flv,ogg,mxf,dv";

// ffprobe may leave a colour tag out or print "unknown"; such a value is not handed on to the
// encoder.
bool Known(const std::string& value) { return !value.empty() && value != "unknown"; }

// ffprobe's name of a matrix as the scale filter spells it, or "".
std::string ScaleMatrix(const std::string& colourSpace) {
  // Most names are the same on both sides, but "bt470bg" becomes "bt470" and both BT.2020 forms
  // become "bt2020". For a name not listed, EncodeArguments leaves the matrix option out.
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

// Reads one value from a line of ffprobe's compact form, such as
// "stream|index=0|codec_type=video", where "codec_type" gives "video". The first match wins, and a
// missing key gives "". Only the line's side is lowered, so key must be given in lower case; a tag
// written ALPHA_MODE is then found too.
std::string Field(const std::string& line, const std::string& key) {
  std::size_t at = 0;
  while (at <= line.size()) {
    std::size_t end = line.find('|', at);
    if (end == std::string::npos) end = line.size();
    std::string part = line.substr(at, end - at);
    // The "=" must stand right after the key, so a key that only begins a longer name does not
    // match. The size test keeps that index in range.
    if (part.size() > key.size() && part[key.size()] == '=') {
      bool same = true;
      for (std::size_t i = 0; i < key.size() && same; ++i) {
        same = std::tolower(static_cast<unsigned char>(part[i])) == key[i];
      }
      if (same) return part.substr(key.size() + 1);
    }
    at = end + 1;
  }
  return "";
}

// "30000/1001" -> 29.97; 0 when it is not a rate.
double Rate(const std::string& text) {
  std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::atof(text.c_str());
  double d = std::atof(text.c_str() + slash + 1);
  // ffprobe writes "0/0" for a rate it does not know; the zero divisor gives 0, and ParseProbe
  // then turns to the other rate.
  return d > 0 ? std::atof(text.substr(0, slash).c_str()) / d : 0;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The bit depth a pixel format's name says: "yuv422p10le" 10, "rgb48le" 16.
int PixelBits(const std::string& pix) {
  // The digits must follow a "p" and be followed by the "l" or "b" of le and be. In "yuv420p"
  // nothing follows the "p", so it falls through to 8.
  for (int bits : {9, 10, 12, 14, 16}) {
    std::string p = "p" + std::to_string(bits);
    std::size_t at = pix.find(p);
    if (at != std::string::npos && at + p.size() < pix.size() &&
        (pix[at + p.size()] == 'l' || pix[at + p.size()] == 'b')) {
      return bits;
    }
  }
  // Packed names state the bits of a whole pixel: 48 over three components or 64 over four are 16
  // each. The "0" after the "p" in p010le and p016le hides them from the loop above, so they are
  // named here.
  if (Has(pix, "48") || Has(pix, "64") || pix == "p016le" || pix == "gray16le") return 16;
  if (pix == "p010le" || pix == "y210le" || pix == "x2rgb10le") return 10;
  return 8;
}

bool PixelAlpha(const std::string& pix) {
  // rfind(x, 0) == 0 asks whether the name starts with x. The packed orders are looked for
  // anywhere in the name, so "rgba64le" counts as well.
  return pix.rfind("yuva", 0) == 0 || pix.rfind("gbrap", 0) == 0 || Has(pix, "rgba") ||
         Has(pix, "bgra") || Has(pix, "argb") || Has(pix, "abgr") || pix.rfind("ya", 0) == 0;
}

// "420", "422" or "444": the source's chroma, as the encoders can keep it.
std::string Subsampling(const std::string& pix) {
  for (const char* s : {"422", "444", "420"}) {
    if (Has(pix, s)) return s;
  }
  // These forms are matched by name because "nv16" and "y210le" do not spell out their chroma. RGB
  // has full chroma, hence "444"; whatever is left, such as "nv12", counts as "420".
  if (pix == "nv16" || pix == "y210le" || pix == "uyvy422" || pix == "yuyv422") return "422";
  if (pix.rfind("gbr", 0) == 0 || Has(pix, "rgb") || Has(pix, "bgr")) return "444";
  return "420";
}

std::string YuvFormat(const std::string& chroma, int bits, bool alpha) {
  // "422" at 10 bits gives "yuv422p10le"; "420" at 8 bits gives "yuv420p", with no depth in the
  // name.
  std::string name = std::string(alpha ? "yuva" : "yuv") + chroma + "p";
  return bits > 8 ? name + std::to_string(bits) + "le" : name;
}

// The depth an encoder writes for a source of `bits`: 8, 10 or, where the
// encoder has it, 12.
int EncoderBits(int bits, int most) {
  // Depths between the steps go up and those above the encoder's most come down: 9 gives 10, and
  // 16 gives 12, or 10 when most is 10.
  if (bits <= 8) return 8;
  if (bits <= 10 || most == 10) return 10;
  return 12;
}

std::string ProresProfile(const std::string& profile) {
  // From ffprobe's spelling to that of prores_ks. A profile not listed is written as HQ.
  const std::pair<const char*, const char*> names[] = {
      {"Proxy", "proxy"}, {"LT", "lt"}, {"Standard", "standard"},
      {"HQ", "hq"},       {"4444", "4444"}, {"4444XQ", "4444xq"},
  };
  for (const auto& n : names) {
    if (profile == n.first) return n.second;
  }
  return "hq";
}

bool TopFieldFirst(const std::string& order) { return order == "tt" || order == "tb"; }
// "progressive", "unknown" and an empty order are not interlaced. The answer steers both the
// scaling of chroma and the encoder's field options.
bool Interlaced(const std::string& order) {
  return order == "tt" || order == "bb" || order == "tb" || order == "bt";
}

// In this list and the two below, the encoder's name must stay second: ChooseEncoder reads it from
// options[1]. The ":0" keeps an option to the first video stream, away from copied covers. For
// libvpx, a bitrate of 0 beside -crf means constant quality.
std::vector<std::string> Vp9() {
  return {"-c:v:0", "libvpx-vp9", "-crf", "20", "-b:v:0", "0", "-row-mt", "1"};
}
// Apple's players want the hvc1 tag. x265 writes its own log, which ffmpeg's -v does not silence,
// hence the log level in its parameters.
std::vector<std::string> Hevc() {
  return {"-c:v:0", "libx265", "-preset", "medium", "-crf", "18", "-tag:v:0", "hvc1",
          "-x265-params", "log-level=error"};
}
std::vector<std::string> H264() { return {"-c:v:0", "libx264", "-preset", "medium", "-crf", "17"}; }

// Whether the container takes the audio codec as it is.
bool TakesAudio(Container c, const std::string& codec) {
  // A "no" makes EncodeArguments encode that track anew, as Opus for WebM and AAC for the others.
  // PCM such as "pcm_s16le" is copied into a .mov but not into an .mp4.
  switch (c) {
    case Container::kMatroska: return true;
    case Container::kWebm: return codec == "opus" || codec == "vorbis";
    case Container::kMp4:
      return codec == "aac" || codec == "mp3" || codec == "ac3" || codec == "eac3" ||
             codec == "alac";
    case Container::kMov:
      return codec == "aac" || codec == "mp3" || codec == "ac3" || codec == "eac3" ||
             codec == "alac" || codec.rfind("pcm_", 0) == 0;
  }
  return false;
}

}  // namespace

bool IsClipPath(const std::string& path) {
  std::string ext = Extension(path);
  for (const char* e : kClipExtensions) {
    if (ext == e) return true;
  }
  return false;
}

// The pointer is into a constant table, so it stays valid and is not to be freed. It is null for
// an extension that cannot be written.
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

const char* ClipDemuxers() { return kClipDemuxers; }

// With the protocol spelled out, a colon in the name is not taken for another protocol, nor a
// leading dash for an option. It also agrees with the "file" whitelist given to both programs.
std::string FfmpegFile(const std::string& path) { return "file:" + path; }

std::string FilterValue(const std::string& value) {
  // First for the option's own parser (':' ends a value), then for the
  // graph's (',', ';' and brackets end a filter).
  std::string option;
  // Traced for a:b, this pass gives a\:b and the next gives a\\:b, as the backslash must itself
  // outlive the graph's parser. A comma is left alone here and escaped only in the second pass.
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

// ParseProbe depends on this form: compact output has one line for each stream and one for the
// format, and the entries asked for here are the keys it looks up.
std::vector<std::string> ProbeArguments(const std::string& path) {
  // -count_packets: the video stream's own frames, read off the file
  // (demuxed, not decoded), whatever the container's duration says.
  return {"ffprobe", "-v", "error", "-protocol_whitelist", "file", "-format_whitelist",
          kClipDemuxers, "-count_packets", "-show_entries",
          "stream=index,codec_type,codec_name,profile,width,height,nb_frames,nb_read_packets,"
          "avg_frame_rate,r_frame_rate,pix_fmt,field_order,color_primaries,color_transfer,"
          "color_space,color_range:stream_tags=alpha_mode:stream_disposition=attached_pic:"
          "stream_side_data=rotation:"
          "format=format_name,duration",
          "-of", "compact", FfmpegFile(path)};
}

std::string ProbeFailure(const std::string& said) {
  const std::string refused = "] Format not on whitelist";
  std::size_t at = said.find(refused);
  if (said.rfind("[", 0) == 0 && at != std::string::npos) {
    // From "[hls @ 0x..." this takes the three characters between the bracket and " @ ", giving
    // "hls". Any other message gives "" from the function, meaning that this was not the reason.
    std::string demuxer = said.substr(1, said.find(" @ ") - 1);
    return "it is no clip container but " + demuxer +
           " (playlists, lists of files and image sequences, which name other files to read, "
           "are refused)";
  }
  return "";
}

// Takes the output line by line, so streams and format may come in either order. *info is cleared
// first, and when false is returned it may be partly filled.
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
      info->demuxer = Field(line, "format_name");
      continue;
    }
    if (line.rfind("stream|", 0) != 0) continue;
    std::string type = Field(line, "codec_type");
    // Kept in file order, since EncodeArguments uses the position in this list as the audio
    // track's number.
    if (type == "audio") info->audioCodecs.push_back(Field(line, "codec_name"));
    if (type == "attachment") info->attachments = true;
    if (type != "video") continue;
    // Cover art is listed as a video stream too. It must be set apart before the next test, or a
    // cover that comes first would be taken for the clip itself.
    if (Field(line, "disposition:attached_pic") == "1") {
      info->coverStreams.push_back(std::atoi(Field(line, "index").c_str()));
      continue;
    }
    // Only the first real video stream is used; later ones are passed over.
    if (video) continue;
    video = true;
    info->videoStream = std::atoi(Field(line, "index").c_str());
    long width = std::atol(Field(line, "width").c_str());
    long height = std::atol(Field(line, "height").c_str());
    if (width <= 0 || height <= 0) {
      *error = "its video stream has no size ffmpeg can decode";
      return false;
    }
    // The images' limit, said before a frame's worth of memory is asked for.
    std::string why;
    // The sides are compared while still long: a value too large for 32 bits would be cut by the
    // cast and could look small to ImageFieldsValid.
    if (width > kMostImageSide || height > kMostImageSide ||
        !ImageFieldsValid(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 3,
                          &why)) {
      *error = "its frames are " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than an image may have (" + std::to_string(kMostImageSide) +
               " a side, " + std::to_string(kMostImagePixels / 1000000) + " million in all)";
      return false;
    }
    info->width = static_cast<std::uint32_t>(width);
    info->height = static_cast<std::uint32_t>(height);
    // Two counts: the one the container states, 0 when it states none, and the packets really
    // read. EndsEarly compares them.
    info->statedFrames = std::atoll(Field(line, "nb_frames").c_str());
    info->frames = std::atoll(Field(line, "nb_read_packets").c_str());
    rate = Rate(Field(line, "avg_frame_rate"));
    if (rate <= 0) rate = Rate(Field(line, "r_frame_rate"));
    info->codec = Field(line, "codec_name");
    info->profile = Field(line, "profile");
    info->pixelFormat = Field(line, "pix_fmt");
    info->fieldOrder = Field(line, "field_order");
    info->colourPrimaries = Field(line, "color_primaries");
    info->colourTransfer = Field(line, "color_transfer");
    info->colourSpace = Field(line, "color_space");
    info->colourRange = Field(line, "color_range");
    info->bits = PixelBits(info->pixelFormat);
    info->rotation = std::atoi(Field(line, "rotation").c_str());
    // VP9 carries its alpha beside the picture, so its pixel format does not show it and the
    // stream's tag is asked instead.
    info->alpha = PixelAlpha(info->pixelFormat) ||
                  (info->codec == "vp9" && Field(line, "tag:alpha_mode") == "1");
  }
  if (!video) {
    *error = "it has no video stream";
    return false;
  }
  // The whitelist kept every other demuxer out; a name outside it would
  // mean ffprobe answered for something else.
  std::string list = std::string(",") + kClipDemuxers + ",";
  // The demuxer can be a list of names, "mov,mp4,m4a" and so on; the first stands for all. Commas
  // around both sides make it match a whole name, not a piece of one.
  std::string first = info->demuxer.substr(0, info->demuxer.find(','));
  if (first.empty() || list.find("," + first + ",") == std::string::npos) {
    *error = "ffprobe names no clip format for it";
    return false;
  }
  // Only when no packets were counted: 10 seconds at 29.97 give 299.7, rounded to 300. It waits
  // until after the loop because duration and rate come from different lines.
  if (info->frames <= 0 && info->seconds > 0 && rate > 0) {
    info->frames = static_cast<long long>(info->seconds * rate + 0.5);
  }
  return true;
}

std::string FfmpegReason(const std::string& firstLine, const std::string& path) {
  std::string said = firstLine;
  if (said.rfind("[", 0) == 0) {
    // The bracket is dropped only when it holds a context address, as in "[mov @ 0x...] "; any
    // other bracketed text is part of the message.
    std::size_t close = said.find("] ");
    if (close != std::string::npos && said.find(" @ 0x") < close) said = said.substr(close + 2);
  }
  std::string head = FfmpegFile(path) + ": ";
  // What is left of "file:/v/a.mp4: Invalid data" is "Invalid data", as the path is not part of
  // the reason.
  if (said.compare(0, head.size(), head) == 0) said = said.substr(head.size());
  // Control characters turn into spaces, which keeps the reason on one line; spaces and dashes at
  // its end are then cut.
  for (char& c : said) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  while (!said.empty() && (said.back() == ' ' || said.back() == '-')) said.pop_back();
  return said;
}

bool EndsEarly(const ClipInfo& info) {
  // 300 frames stated and 240 read is a clip cut short. A container that states no count can never
  // be told to end early.
  return info.statedFrames > 0 && info.frames < info.statedFrames;
}

std::string HdrTransfer(const ClipInfo& info) {
  if (info.colourTransfer == "smpte2084") return "PQ";
  if (info.colourTransfer == "arib-std-b67") return "HLG";
  return "";
}

std::vector<std::string> InputArguments(const std::string& path, const ClipInfo& info) {
  // ffmpeg applies options to the file that follows them, so all of these must come before -i.
  std::vector<std::string> a{"-protocol_whitelist", "file", "-format_whitelist", kClipDemuxers};
  if (!info.demuxer.empty()) {
    // Holds ffmpeg to the demuxer the probe found, by the first of its names.
    a.insert(a.end(), {"-f", info.demuxer.substr(0, info.demuxer.find(','))});
  }
  // ffmpeg's own VP9 decoder leaves the alpha side data out.
  if (info.alpha && info.codec == "vp9") a.insert(a.end(), {"-c:v", "libvpx-vp9"});
  a.insert(a.end(), {"-i", FfmpegFile(path)});
  return a;
}

namespace {

// The conversion to RGB that keeps levels: accurate rounding and full
// chroma interpolation (without them a clip comes back about a level dark),
// the clip's interlaced chroma taken as such.
std::string ToRgb(const ClipInfo& info, const std::string& rgb) {
  std::string s = "scale=flags=accurate_rnd+full_chroma_int";
  if (Interlaced(info.fieldOrder)) s += ":interl=1";
  return s + ",format=" + rgb;
}

std::vector<std::string> Head(const std::string& path, const ClipInfo& info) {
  // -noautorotate keeps frames at their stored sides; a clip turned by 90 degrees would otherwise
  // arrive height by width, not as info gives them.
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-noautorotate"};
  std::vector<std::string> in = InputArguments(path, info);
  a.insert(a.end(), in.begin(), in.end());
  a.insert(a.end(), {"-map", "0:" + std::to_string(info.videoStream)});
  return a;
}

}  // namespace

std::vector<std::string> SampleArguments(const std::string& path, const ClipInfo& info,
                                         long long frameCount) {
  std::vector<std::string> a = Head(path, info);
  std::string filter;
  // A clip with no more frames than asked for gives them all, without a filter.
  if (info.frames > frameCount) {
    // Frame n is taken when n * k mod f < k: k frames in every f, evenly.
    std::string k = std::to_string(frameCount), f = std::to_string(info.frames);
    // For 3 frames of 10, n * 3 mod 10 is below 3 at n = 0, 4 and 7. The commas inside the
    // expression are escaped, or they would end the filter.
    filter = "select=lt(mod(n*" + k + "\\," + f + ")\\," + k + "),";
  }
  // The reader of the pipe must count four bytes a pixel for a clip with alpha and three
  // otherwise.
  filter += ToRgb(info, info.alpha ? "rgba" : "rgb24");
  // passthrough hands on just the chosen frames; at a constant rate ffmpeg would repeat some to
  // fill the gaps between them.
  a.insert(a.end(), {"-vf", filter, "-fps_mode", "passthrough", "-f", "rawvideo", "pipe:1"});
  return a;
}

std::vector<std::string> FrameArguments(const std::string& path, const ClipInfo& info,
                                        double at) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", at);
  // Head is not used here because it turns autorotation off, while the page wants the frame
  // upright. -ss stands before the input, so ffmpeg seeks there rather than decoding all that
  // comes before.
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-ss", seconds};
  std::vector<std::string> in = InputArguments(path, info);
  a.insert(a.end(), in.begin(), in.end());
  a.insert(a.end(), {"-map", "0:" + std::to_string(info.videoStream), "-frames:v", "1", "-vf",
                     ToRgb(info, "rgb24"), "-f", "rawvideo", "pipe:1"});
  return a;
}

bool CoversKept(const ClipFormat& format) {
  // Matroska keeps covers as attachments, which ffmpeg 5.1 makes of no
  // stream (it writes a second video track); WebM has no place for them.
  return format.container == Container::kMp4 || format.container == Container::kMov;
}

ClipInfo GradedClipInfo(const ClipInfo& source, const ClipFormat& format) {
  // The same choice as the encode made, so the sides, with any padding, and the alpha agree with
  // the file that was written.
  EncoderChoice choice = ChooseEncoder(source, format);
  ClipInfo out = source;
  out.demuxer = format.container == Container::kMp4 || format.container == Container::kMov
                    ? "mov,mp4,m4a,3gp,3g2,mj2"
                    : "matroska,webm";
  // EncodeArguments maps the clip's video first, so it is stream 0 of the output wherever it was
  // in the source.
  out.videoStream = 0;
  out.width = choice.width;
  out.height = choice.height;
  out.alpha = choice.keepsAlpha;
  // InputArguments looks at the codec only to pick the decoder for VP9 with alpha, so other
  // encoders need no name here.
  out.codec = choice.encoder == "libvpx-vp9" ? "vp9" : "";
  out.coverStreams.clear();
  return out;
}

EncoderChoice ChooseEncoder(const ClipInfo& info, const ClipFormat& format) {
  EncoderChoice c;
  const Container box = format.container;
  const std::string& codec = info.codec;
  std::string chroma = Subsampling(info.pixelFormat);
  c.interpolates = info.bits > 8;
  // The branches are tried in order and the first that fits wins. WebM always gets VP9, and a VP9
  // source going into a .mov falls through to the later ones.
  if (box == Container::kWebm ||
      (codec == "vp9" && (box == Container::kMp4 || box == Container::kMatroska)) ||
      (info.alpha && box == Container::kMatroska && codec != "prores")) {
    // VP9 keeps its chroma and depth, and alpha at 4:2:0 8-bit, the one
    // form libvpx codes it in.
    c.options = Vp9();
    // With alpha the source's depth and chroma give way: a 10-bit source becomes yuva420p. Without
    // it, 4:4:4 at 16 bits becomes yuv444p12le.
    c.keepsAlpha = info.alpha && box != Container::kMp4;
    c.pixelFormat = c.keepsAlpha ? "yuva420p" : YuvFormat(chroma, EncoderBits(info.bits, 12), false);
  } else if (box != Container::kMp4 &&
             (codec == "prores" || info.alpha ||
              (box == Container::kMov && codec != "hevc" && (chroma != "420" || info.bits > 8)))) {
    // ProRes at its profile; a clip with alpha into a .mov becomes 4444, and
    // so does one of more chroma or depth than the H.264 Apple's players
    // decode (4:2:0, 8 bits), or 422 HQ.
    std::string profile = codec == "prores"   ? ProresProfile(info.profile)
                          : chroma == "444" || info.alpha ? "4444"
                                                          : "hq";
    // The profiles below 4444 have no alpha, so a clip that has it is raised to 4444; 4444xq can
    // hold it and stays.
    if (info.alpha && profile != "4444xq") profile = "4444";
    bool full = profile == "4444" || profile == "4444xq";
    c.options = {"-c:v:0", "prores_ks", "-profile:v:0", profile, "-vendor", "apl0"};
    c.keepsAlpha = info.alpha;
    c.pixelFormat = full ? (info.alpha ? "yuva444p10le" : "yuv444p10le") : "yuv422p10le";
  } else if (codec == "hevc") {
    // A 4:2:2 10-bit source becomes yuv420p10le in an .mp4 and stays yuv422p10le in an .mkv or
    // .mov.
    c.options = Hevc();
    // Main and Main 10 4:2:0 in an .mp4, where phones and browsers play it.
    c.pixelFormat = box == Container::kMp4
                        ? YuvFormat("420", EncoderBits(info.bits, 10), false)
                        : YuvFormat(chroma, EncoderBits(info.bits, 12), false);
  } else {
    // A .mov comes here only at 4:2:0 and 8 bits, as the ProRes branch took the rest. In an .mkv,
    // 12 bits come down to 10.
    c.options = H264();
    // An .mp4 is what browsers and phones are given: H.264 High, 4:2:0,
    // 8 bits. In an .mkv the clip's chroma and depth stay.
    c.pixelFormat = box == Container::kMp4 ? "yuv420p"
                                           : YuvFormat(chroma, EncoderBits(info.bits, 10), false);
  }
  c.encoder = c.options[1];
  // 4:2:0 takes even sides only, 4:2:2 an even width (libvpx pads itself).
  bool vp9 = c.encoder == "libvpx-vp9";
  bool halfWide = !vp9 && !Has(c.pixelFormat, "444");
  bool halfHigh = !vp9 && Has(c.pixelFormat, "420");
  // 1279 x 719 becomes 1280 x 720 at 4:2:0 and 1280 x 719 at 4:2:2, and stays as it is at 4:4:4.
  c.width = info.width + (halfWide && info.width % 2 == 1 ? 1 : 0);
  c.height = info.height + (halfHigh && info.height % 2 == 1 ? 1 : 0);
  if (Interlaced(info.fieldOrder)) {
    // Only these two are given the interlaced coding flags; with the other encoders the field
    // order is just stated on the stream.
    if (c.encoder == "libx264" || c.encoder == "prores_ks") {
      c.options.insert(c.options.end(), {"-flags:v:0", "+ildct+ilme", "-top:v:0",
                                         TopFieldFirst(info.fieldOrder) ? "1" : "0"});
    }
    c.options.insert(c.options.end(), {"-field_order:v:0", info.fieldOrder});
  }
  return c;
}

std::vector<std::string> EncodeArguments(const std::string& path, const ClipInfo& info,
                                         const std::string& lutPath, const ClipFormat& format,
                                         const std::string& temporaryPath, bool threeD) {
  EncoderChoice choice = ChooseEncoder(info, format);
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-nostats",
                             "-progress", "pipe:1", "-y", "-noautorotate"};
  std::vector<std::string> in = InputArguments(path, info);
  a.insert(a.end(), in.begin(), in.end());
  // The order of the maps matters: the clip's video comes first and becomes v:0, which the encoder
  // options name, and the covers follow from v:1.
  a.insert(a.end(), {"-map", "0:" + std::to_string(info.videoStream)});
  bool covers = CoversKept(format);
  if (covers) {
    for (int cover : info.coverStreams) a.insert(a.end(), {"-map", "0:" + std::to_string(cover)});
  }
  // The question mark makes a map optional, so a clip without sound or subtitles does not fail.
  // Attachments are mapped for Matroska alone.
  a.insert(a.end(), {"-map", "0:a?", "-map", "0:s?"});
  if (format.container == Container::kMatroska) a.insert(a.end(), {"-map", "0:t?"});
  a.insert(a.end(), {"-map_metadata", "0", "-map_chapters", "0"});
  // Through RGB with the levels kept; above 8 bits at 16 and the LUT looked
  // up between its levels. Back to YUV ffmpeg would use its default (BT.601)
  // whatever the clip's tag says, so the way back is spelled out.
  bool alpha = choice.keepsAlpha;
  // Planar RGB at 16 bits a component when the LUT is interpolated, packed 8-bit otherwise; the
  // alpha forms only when the output keeps alpha.
  std::string rgb = choice.interpolates ? (alpha ? "gbrap16le" : "gbrp16le") : (alpha ? "rgba" : "rgb24");
  std::string filter =
      ToRgb(info, rgb) + "," +
      (threeD ? "lut3d=file=" + FilterValue(lutPath) + ":interp=tetrahedral"
              : "lut1d=file=" + FilterValue(lutPath) +
                    (choice.interpolates ? ":interp=linear" : ":interp=nearest"));
  filter += ",scale=flags=accurate_rnd+full_chroma_int";
  if (Interlaced(info.fieldOrder)) filter += ":interl=1";
  std::string matrix = ScaleMatrix(info.colourSpace);
  if (!matrix.empty()) filter += ":out_color_matrix=" + matrix;
  // An older yuvj pixel format means full range by its name, so it counts as "pc" when the range
  // is not tagged. The tag written further down follows the same rule.
  if (info.colourRange == "tv" || info.colourRange == "pc") {
    filter += ":out_range=" + info.colourRange;
  } else if (info.pixelFormat.rfind("yuvj", 0) == 0) {
    filter += ":out_range=pc";
  }
  filter += ",format=" + choice.pixelFormat;
  if (choice.width != info.width || choice.height != info.height) {
    // Comes after the change to the output's format. With no offsets given, the picture stays at
    // the top left and the added row or column is at the bottom or right.
    filter += ",pad=" + std::to_string(choice.width) + ":" + std::to_string(choice.height);
  }
  a.insert(a.end(), {"-filter:v:0", filter});
  a.insert(a.end(), choice.options.begin(), choice.options.end());
  a.insert(a.end(), {"-pix_fmt:v:0", choice.pixelFormat});
  if (Known(info.colourPrimaries)) a.insert(a.end(), {"-color_primaries:v:0", info.colourPrimaries});
  if (Known(info.colourTransfer)) a.insert(a.end(), {"-color_trc:v:0", info.colourTransfer});
  if (Known(info.colourSpace)) a.insert(a.end(), {"-colorspace:v:0", info.colourSpace});
  if (Known(info.colourRange)) {
    a.insert(a.end(), {"-color_range:v:0", info.colourRange});
  } else if (info.pixelFormat.rfind("yuvj", 0) == 0) {
    a.insert(a.end(), {"-color_range:v:0", "pc"});
  }
  for (std::size_t i = 0; i < info.coverStreams.size() && covers; ++i) {
    // Counted from 1, as v:0 is the clip itself. Covers are copied as they are, not put through
    // the LUT.
    std::string v = "v:" + std::to_string(i + 1);
    a.insert(a.end(), {"-c:" + v, "copy", "-disposition:" + v, "attached_pic"});
  }
  for (std::size_t i = 0; i < info.audioCodecs.size(); ++i) {
    // The map of all audio keeps the file's order, so the position in audioCodecs is the output
    // track's number too.
    std::string s = ":a:" + std::to_string(i);
    if (TakesAudio(format.container, info.audioCodecs[i])) {
      a.insert(a.end(), {"-c" + s, "copy"});
    } else if (format.container == Container::kWebm) {
      a.insert(a.end(), {"-c" + s, "libopus", "-b" + s, "160k"});
    } else {
      a.insert(a.end(), {"-c" + s, "aac", "-b" + s, "192k"});
    }
  }
  std::string muxer = format.muxer;
  a.insert(a.end(), {"-c:s", format.container == Container::kMatroska ? "copy"
                             : format.container == Container::kWebm   ? "webvtt"
                                                                      : "mov_text"});
  if (format.container == Container::kMatroska) a.insert(a.end(), {"-c:t", "copy"});
  // passthrough writes each frame once at its own time, so a clip of varying frame rate keeps its
  // timing.
  a.insert(a.end(), {"-fps_mode", "passthrough", "-f", muxer, FfmpegFile(temporaryPath)});
  return a;
}
