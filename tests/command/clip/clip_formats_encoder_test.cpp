// clip_formats_encoder_test.cpp - what a clip keeps on its way through ffmpeg: the
// encoder, chroma, depth and size chosen for each source and container;
// the streams besides the picture (audio per container, covers,
// attachments, fields); what ffprobe's answer says of a clip cut short, a
// cover, alpha, a file that is no clip; the input pinned to one file and
// one demuxer; the selection alpha makes; the LUT's exact entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command/clip/clip_formats.h"
#include "command/clip/clip_grading.h"
#include "command/grade/cube_lut.h"

namespace {

// Checks how a clip's description turns into ffmpeg arguments, and how the tools' text turns back
// into facts about the clip. Most tests fill a ClipInfo through Source or ParseProbe, hand it to
// ChooseEncoder or an argument builder, and read the result with After and HasPair; others pass
// literal output to the functions that explain failures. The last two work on plain bytes and
// level tables. Two numberings meet here: a map such as 0:1 names a stream of the input, while a
// suffix such as v:0 counts streams of one kind in the output.
std::string After(const std::vector<std::string>& argv, const std::string& name) {
  auto at = std::find(argv.begin(), argv.end(), name);
  return at == argv.end() || at + 1 == argv.end() ? "" : *(at + 1);
}

// Looks at each neighbouring pair, because -map occurs several times in one command and After
// would see only the first. Writing the bound as i + 1 < size keeps an empty list from wrapping
// below zero.
bool HasPair(const std::vector<std::string>& argv, const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    if (argv[i] == a && argv[i + 1] == b) return true;
  }
  return false;
}

// The default size of 64 x 48 is even both ways, so no padding comes into play unless a row asks
// for odd sides. Fields not set here keep ClipInfo's own defaults.
ClipInfo Source(const std::string& codec, const std::string& profile, const std::string& pix,
                int bits, bool alpha, std::uint32_t width = 64, std::uint32_t height = 48) {
  ClipInfo info;
  info.demuxer = "mov,mp4,m4a,3gp,3g2,mj2";
  info.codec = codec;
  info.profile = profile;
  info.pixelFormat = pix;
  info.bits = bits;
  info.alpha = alpha;
  info.width = width;
  info.height = height;
  return info;
}

TEST(ClipEncoding, EncoderChromaDepthAndSizeFollowTheSourceAndTheContainer) {
  // Everything after the source is what the choice must give: width and height are the coded size
  // after padding, and alpha says whether the output keeps it, not whether the source had it. The
  // 4444 source with alpha, for one, expects true in .mov and false in .mp4.
  struct Row {
    ClipInfo source;
    const char* output;
    const char* encoder;
    const char* pixels;
    std::uint32_t width, height;
    bool alpha;
  } rows[] = {
      // ProRes stays ProRes at its profile where the container takes it.
      {Source("prores", "HQ", "yuv422p10le", 10, false), "o.mov", "prores_ks", "yuv422p10le", 64, 48, false},
      {Source("prores", "HQ", "yuv422p10le", 10, false), "o.mkv", "prores_ks", "yuv422p10le", 64, 48, false},
      {Source("prores", "4444", "yuva444p12le", 12, true), "o.mov", "prores_ks", "yuva444p10le", 64, 48, true},
      // An .mp4 is H.264 High 4:2:0 8-bit, whatever came in (but HEVC, VP9).
      {Source("prores", "HQ", "yuv422p10le", 10, false), "o.mp4", "libx264", "yuv420p", 64, 48, false},
      {Source("mjpeg", "", "yuvj422p", 8, false), "o.mp4", "libx264", "yuv420p", 64, 48, false},
      {Source("prores", "4444", "yuva444p12le", 12, true), "o.mp4", "libx264", "yuv420p", 64, 48, false},
      {Source("hevc", "Main 10", "yuv422p10le", 10, false), "o.mp4", "libx265", "yuv420p10le", 64, 48, false},
      {Source("hevc", "Main 10", "yuv422p10le", 10, false), "o.mov", "libx265", "yuv422p10le", 64, 48, false},
      {Source("vp9", "Profile 0", "yuv420p", 8, false), "o.mp4", "libvpx-vp9", "yuv420p", 64, 48, false},
      {Source("vp9", "Profile 0", "yuv420p", 8, true), "o.mkv", "libvpx-vp9", "yuva420p", 64, 48, true},
      {Source("vp9", "Profile 0", "yuv420p", 8, true), "o.mov", "prores_ks", "yuva444p10le", 64, 48, true},
      // H.264 elsewhere, the clip's chroma and depth kept in .mkv; in a .mov
      // beyond 4:2:0 8-bit (which Apple's players do not decode) ProRes.
      {Source("h264", "High 4:2:2", "yuv422p10le", 10, false), "o.mkv", "libx264", "yuv422p10le", 64, 48, false},
      {Source("h264", "High 4:2:2", "yuv422p10le", 10, false), "o.mov", "prores_ks", "yuv422p10le", 64, 48, false},
      {Source("mjpeg", "", "yuvj444p", 8, false), "o.mov", "prores_ks", "yuv444p10le", 64, 48, false},
      {Source("h264", "High", "yuv420p", 8, false), "o.mov", "libx264", "yuv420p", 64, 48, false},
      {Source("mpeg2video", "Main", "yuv420p", 8, false), "o.mkv", "libx264", "yuv420p", 64, 48, false},
      {Source("ffv1", "", "yuv420p16le", 16, false), "o.mkv", "libx264", "yuv420p10le", 64, 48, false},
      {Source("ffv1", "", "yuv444p12le", 12, false), "o.webm", "libvpx-vp9", "yuv444p12le", 64, 48, false},
      // Odd sides: padded where the chroma is halved; VP9 and 4:4:4 take them.
      {Source("h264", "High 4:4:4", "yuv444p", 8, false, 641, 361), "o.mp4", "libx264", "yuv420p", 642, 362, false},
      {Source("h264", "High 4:2:2", "yuv422p", 8, false, 641, 361), "o.mkv", "libx264", "yuv422p", 642, 361, false},
      {Source("h264", "High 4:2:2", "yuv422p", 8, false, 641, 361), "o.mov", "prores_ks", "yuv422p10le", 642, 361, false},
      {Source("h264", "High 4:4:4", "yuv444p", 8, false, 641, 361), "o.mkv", "libx264", "yuv444p", 641, 361, false},
      {Source("h264", "High 4:4:4", "yuv444p", 8, false, 641, 361), "o.webm", "libvpx-vp9", "yuv444p", 641, 361, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source.codec + " " + r.source.pixelFormat + " to " + r.output);
    // ClipOutputFormat returns null for an extension it does not know, so each row must name a
    // known one before the result is dereferenced.
    EncoderChoice c = ChooseEncoder(r.source, *ClipOutputFormat(r.output));
    EXPECT_EQ(After(c.options, "-c:v:0"), r.encoder);
    EXPECT_EQ(c.pixelFormat, r.pixels);
    EXPECT_EQ(c.width, r.width);
    EXPECT_EQ(c.height, r.height);
    EXPECT_EQ(c.keepsAlpha, r.alpha);
    // Interpolation follows the depth of the source, not of the output. A 10-bit ProRes clip going
    // to 8-bit .mp4 still interpolates, since its values fall between the LUT's 256 levels, while
    // an 8-bit clip going to 10-bit ProRes does not.
    EXPECT_EQ(c.interpolates, r.source.bits > 8);
  }
  EncoderChoice hq = ChooseEncoder(Source("prores", "HQ", "yuv422p10le", 10, false), *ClipOutputFormat("o.mov"));
  EXPECT_EQ(After(hq.options, "-profile:v:0"), "hq");
  EncoderChoice hevc = ChooseEncoder(Source("hevc", "Main", "yuv420p", 8, false), *ClipOutputFormat("o.mp4"));
  EXPECT_EQ(After(hevc.options, "-tag:v:0"), "hvc1");  // Apple's players want it
}

TEST(ClipEncoding, StreamsBesideThePictureFollowTheContainer) {
  // Both sides are odd, so the loop meets containers whose encoder needs padding as well as WebM,
  // whose VP9 takes the size as it is.
  ClipInfo info = Source("h264", "High", "yuv420p", 8, false, 65, 49);
  info.audioCodecs = {"pcm_s16le", "flac", "aac", "opus"};
  info.coverStreams = {3};
  // Not 0, so the mapping checked below has to come from this field and not from an assumed first
  // stream.
  info.videoStream = 1;
  info.fieldOrder = "bb";
  struct Row {
    const char* output;
    // A codec is copied where the container takes it and encoded anew otherwise: PCM is copied
    // into .mov but becomes AAC in .mp4, and WebM copies only the Opus stream.
    std::vector<const char*> audio;  // -c:a:N for each stream
  } rows[] = {
      {"o.mp4", {"aac", "aac", "copy", "aac"}},
      {"o.mov", {"copy", "aac", "copy", "aac"}},
      {"o.mkv", {"copy", "copy", "copy", "copy"}},
      {"o.webm", {"libopus", "libopus", "libopus", "copy"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.output);
    const ClipFormat& format = *ClipOutputFormat(r.output);
    std::vector<std::string> a = EncodeArguments("in", info, "l", format, "t");
    for (std::size_t i = 0; i < r.audio.size(); ++i) {
      EXPECT_EQ(After(a, "-c:a:" + std::to_string(i)), r.audio[i]) << "audio stream " << i;
    }
    EXPECT_TRUE(HasPair(a, "-map", "0:1"));  // the graded stream, not the cover
    // The cover, copied as one where a cover stream is at home.
    bool covers = format.container == Container::kMp4 || format.container == Container::kMov;
    EXPECT_EQ(HasPair(a, "-map", "0:3"), covers);
    // The cover is stream 3 of the input but the second video stream of the output, after the
    // graded picture, hence v:1.
    EXPECT_EQ(HasPair(a, "-disposition:v:1", "attached_pic"), covers);
    // The question mark makes the map optional to ffmpeg, so a clip without attachments does not
    // fail.
    EXPECT_EQ(HasPair(a, "-map", "0:t?"), format.container == Container::kMatroska);
    EXPECT_EQ(After(a, "-field_order:v:0"), "bb");
    EncoderChoice c = ChooseEncoder(info, format);
    std::string filter = After(a, "-filter:v:0");
    // Tells the scaler to treat the two fields apart; otherwise chroma scaling would blend lines
    // taken at different moments.
    EXPECT_NE(filter.find("interl=1"), std::string::npos) << filter;
    // The expected size comes from ChooseEncoder itself, so this checks that the filter and the
    // reported size agree, and that no pad appears when the size is unchanged.
    bool padded = c.width != info.width || c.height != info.height;
    EXPECT_EQ(filter.find(",pad=" + std::to_string(c.width) + ":" + std::to_string(c.height)) !=
                  std::string::npos,
              padded)
        << filter;
  }
  std::vector<std::string> mp4 = EncodeArguments("in", info, "l", *ClipOutputFormat("o.mp4"), "t");
  EXPECT_EQ(After(mp4, "-flags:v:0"), "+ildct+ilme");  // x264 codes the fields as fields
  // 0 means bottom field first, in step with the field order bb.
  EXPECT_EQ(After(mp4, "-top:v:0"), "0");
}

TEST(ClipEncoding, ProbeSaysWhatTheClipHolds) {
  ClipInfo info;
  std::string error;
  // The first video stream is larger than the clip but marked attached_pic, so it must land among
  // the covers and leave stream 1 as the picture. Alpha comes from the ALPHA_MODE tag, as yuv420p
  // itself shows none.
  ASSERT_TRUE(ParseProbe(
      "stream|index=0|codec_name=mjpeg|codec_type=video|width=600|height=600|pix_fmt=yuvj420p|"
      "nb_frames=1|nb_read_packets=1|disposition:attached_pic=1\n"
      "stream|index=1|codec_name=vp9|codec_type=video|width=64|height=48|pix_fmt=yuv420p|"
      "field_order=tt|nb_frames=300|nb_read_packets=65|avg_frame_rate=25/1|"
      "disposition:attached_pic=0|tag:ALPHA_MODE=1|side_data|rotation=-90\n"
      "stream|index=2|codec_name=pcm_s24le|codec_type=audio\n"
      "stream|index=3|codec_name=ttf|codec_type=attachment\n"
      "format|format_name=matroska,webm|duration=60.000000\n",
      &info, &error))
      << error;
  EXPECT_EQ(info.videoStream, 1);
  EXPECT_EQ(info.coverStreams, std::vector<int>{0});
  EXPECT_EQ(info.codec, "vp9");
  EXPECT_TRUE(info.alpha);
  EXPECT_EQ(info.fieldOrder, "tt");
  EXPECT_EQ(info.rotation, -90);
  EXPECT_TRUE(info.attachments);
  EXPECT_EQ(info.frames, 65);  // the packets there are, not 60 s x 25
  EXPECT_EQ(info.statedFrames, 300);
  // 65 packets were read where the container states 300 frames; raising the count to 300 below
  // clears the verdict.
  EXPECT_TRUE(EndsEarly(info));
  info.frames = 300;
  EXPECT_FALSE(EndsEarly(info));

  // Parses into the info used above, whose alpha was true, so the false expected below also shows
  // that old answers do not linger. The depth of 10 is read from the pixel format's name.
  ASSERT_TRUE(ParseProbe("stream|index=0|codec_type=video|width=8|height=8|pix_fmt=yuv422p10le|"
                         "color_transfer=arib-std-b67\nformat|format_name=mpegts|duration=1\n",
                         &info, &error));
  EXPECT_EQ(info.bits, 10);
  EXPECT_FALSE(info.alpha);
  EXPECT_EQ(HdrTransfer(info), "HLG");

  struct Refused {
    const char* text;
    const char* says;
  } refused[] = {
      {"stream|index=0|codec_type=video|width=64|height=48\nformat|format_name=hls|duration=1\n",
       "no clip format"},
      {"stream|index=0|codec_type=video|width=20000|height=10001\nformat|format_name=mpegts\n",
       "20000 x 10001 pixels, more than an image may have"},
      {"stream|index=0|codec_type=video|width=30001|height=16\nformat|format_name=mpegts\n",
       "30001 x 16 pixels"},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(ParseProbe(r.text, &info, &error)) << r.text;
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
  }
  // A whitelist complaint is turned into a message naming the container found; an error of another
  // kind gives an empty string.
  EXPECT_NE(ProbeFailure("[hls @ 0x55d0c] Format not on whitelist 'mov,mp4'").find("container but hls"),
            std::string::npos);
  EXPECT_EQ(ProbeFailure("file:x.mp4: Invalid data found when processing input"), "");
}

TEST(ClipEncoding, FfmpegOpensTheOneFileWithTheDemuxerProbed) {
  ClipInfo info = Source("vp9", "Profile 0", "yuv420p", 8, true);
  info.demuxer = "matroska,webm";
  for (const auto& argv : {SampleArguments("c.webm", info, 64), FrameArguments("c.webm", info, 1),
                           EncodeArguments("c.webm", info, "l", *ClipOutputFormat("o.mkv"), "t")}) {
    auto input = std::find(argv.begin(), argv.end(), "file:c.webm");
    ASSERT_NE(input, argv.end());
    // ffmpeg applies options to the next file named, so only what stands before the input counts;
    // the same option placed later would govern the output.
    std::vector<std::string> before(argv.begin(), input);
    EXPECT_EQ(After(before, "-protocol_whitelist"), "file");
    EXPECT_EQ(After(before, "-format_whitelist"), ClipDemuxers());
    // The probed name is a list, matroska,webm, and -f gets its first entry.
    EXPECT_EQ(After(before, "-f"), "matroska");
    EXPECT_EQ(After(before, "-c:v"), "libvpx-vp9");  // ffmpeg's own VP9 decoder drops alpha
  }
  std::vector<std::string> probe = ProbeArguments("c.webm");
  EXPECT_EQ(After(probe, "-format_whitelist"), ClipDemuxers());
  for (const char* other : {"hls", "concat", "dash", "image2", "tee", "png_pipe"}) {
    // Commas at both ends let the first and last entries match like the rest, and keep a short
    // name from matching inside a longer one.
    std::string list = std::string(",") + ClipDemuxers() + ",";
    EXPECT_EQ(list.find(std::string(",") + other + ","), std::string::npos) << other;
  }
}

TEST(ClipEncoding, FfmpegsCauseIsOneLine) {
  const struct {
    const char* said;
    const char* reason;
  } rows[] = {
      {"[mp4 @ 0x563d0a8b7f40] Could not find tag for codec pcm_s16le in stream #1, codec not "
       "currently supported in container",
       "Could not find tag for codec pcm_s16le in stream #1, codec not currently supported in "
       "container"},
      {"file:a b.mp4: Invalid data found when processing input", "Invalid data found when processing input"},
      {"Error initializing output stream 0:1 -- ", "Error initializing output stream 0:1"},
      {"[x] bell\a and tab\there", "[x] bell  and tab here"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(FfmpegReason(r.said, "a b.mp4"), r.reason) << r.said;
}

TEST(ClipEncoding, AlphaSelectsWhatIsMoreThanHalfOpaque) {
  // Only the fourth byte of each pixel matters: 128 stays out and 129 is in, giving 0, 255, 255,
  // 0.
  const std::uint8_t rgba[] = {9, 9, 9, 128, 9, 9, 9, 129, 9, 9, 9, 255, 9, 9, 9, 0};
  EXPECT_EQ(OpaqueSelection(rgba, 4), (std::vector<std::uint8_t>{0, 255, 255, 0}));
  // With alphas of 0 and 128 nothing passes, and the result is an empty vector instead of two
  // zeros.
  const std::uint8_t clear[] = {1, 2, 3, 0, 4, 5, 6, 128};
  EXPECT_TRUE(OpaqueSelection(clear, 2).empty());  // then every pixel counts
}

TEST(ClipEncoding, TheLutForInterpolationHoldsTheLevelsExactly) {
  // Each level maps to itself, so line v of the cube text should read v/255 in all three columns.
  LevelTables identity;
  for (int p = 0; p < 3; ++p) {
    for (int v = 0; v < 256; ++v) identity.planes[p][v] = static_cast<std::uint8_t>(v);
  }
  std::string exact = CubeText(identity, "t", CubeValues::kExact);
  EXPECT_NE(exact.find("\n0.003922 0.003922 0.003922\n"), std::string::npos);  // 1/255
  EXPECT_NE(exact.find("\n0.501961 0.501961 0.501961\n"), std::string::npos);  // 128/255
  // Without kExact, level 1 is written as 0.004902, which is 1.25/255, a quarter level above the
  // exact 0.003922. Interpolating between such entries would carry that offset into the picture.
  EXPECT_NE(CubeText(identity, "t").find("\n0.004902 0.004902 0.004902\n"), std::string::npos);
}

}  // namespace
