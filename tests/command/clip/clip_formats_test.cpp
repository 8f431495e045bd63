// clip_formats_test.cpp - the ffmpeg lines for a clip: no name can become an
// option or a protocol, the LUT's path survives the filter graph's parsers,
// the encoder follows the extension and the clip's own pixel format and
// colour tags; ffprobe's answer read; ffmpeg's progress turned into a share.
#include "command/clip/clip_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command/clip/clip_grading.h"

namespace {

// The value after option `name`, or "" when it is not there.
std::string After(const std::vector<std::string>& argv, const std::string& name) {
  auto at = std::find(argv.begin(), argv.end(), name);
  return at == argv.end() || at + 1 == argv.end() ? "" : *(at + 1);
}

TEST(ClipFormats, NamesReachFfmpegAsFilesOnly) {
  ClipInfo info;
  info.width = 64;
  info.height = 48;
  info.frames = 500;
  const ClipFormat* mp4 = ClipOutputFormat("x.mp4");
  ASSERT_NE(mp4, nullptr);
  for (const std::string& name : {"-attach", "concat:a.mp4|b.mp4", "http://host/x.mp4", "pipe:0"}) {
    for (const auto& argv : {EncodeArguments(name, info, "/t/look.cube", *mp4, "-out.mp4"),
                             SampleArguments(name, info, 64), FrameArguments(name, info, 1),
                             ProbeArguments(name)}) {
      EXPECT_EQ(std::count(argv.begin(), argv.end(), "file:" + name), 1) << name;
      EXPECT_EQ(std::count(argv.begin(), argv.end(), name), 0) << name;
    }
  }
  std::vector<std::string> encode = EncodeArguments("in.mov", info, "/t/a.cube", *mp4, "-o.mp4");
  EXPECT_EQ(encode.back(), "file:-o.mp4");
  EXPECT_EQ(After(encode, "-f"), "mp4");
  EXPECT_EQ(FilterValue("/tmp/it's: a,b;[c]\\d"), "/tmp/it\\\\\\'s\\\\: a\\,b\\;\\[c\\]\\\\\\\\d");
}

TEST(ClipFormats, TheEncoderFollowsTheExtensionAndTheClip) {
  ClipInfo info;
  info.pixelFormat = "yuv422p10le";
  info.colourPrimaries = "bt709";
  info.colourSpace = "unknown";
  info.bits = 10;
  info.audioCodecs = {"aac"};
  std::vector<std::string> mkv = EncodeArguments("a.mp4", info, "l", *ClipOutputFormat("o.MKV"), "t");
  EXPECT_EQ(After(mkv, "-c:v:0"), "libx264");
  EXPECT_EQ(After(mkv, "-crf"), "17");
  EXPECT_EQ(After(mkv, "-pix_fmt:v:0"), "yuv422p10le");
  EXPECT_EQ(After(mkv, "-color_primaries:v:0"), "bt709");
  EXPECT_EQ(After(mkv, "-colorspace:v:0"), "");
  EXPECT_EQ(After(mkv, "-c:a:0"), "copy");
  EXPECT_EQ(After(mkv, "-f"), "matroska");
  // No matrix known: the way back is ffmpeg's; above 8 bits the LUT is
  // looked up between its levels, at 16 bits.
  EXPECT_EQ(After(mkv, "-filter:v:0"),
            "scale=flags=accurate_rnd+full_chroma_int,format=gbrp16le,"
            "lut1d=file=l:interp=linear,scale=flags=accurate_rnd+full_chroma_int,format=yuv422p10le");
  info.colourSpace = "bt709";
  info.colourRange = "tv";
  info.pixelFormat = "yuv420p";
  info.bits = 8;
  EXPECT_EQ(After(EncodeArguments("a.mp4", info, "l", *ClipOutputFormat("o.mp4"), "t"), "-filter:v:0"),
            "scale=flags=accurate_rnd+full_chroma_int,format=rgb24,"
            "lut1d=file=l:interp=nearest,"
            "scale=flags=accurate_rnd+full_chroma_int:out_color_matrix=bt709:out_range=tv,"
            "format=yuv420p");
  info.colourRange = "";
  info.pixelFormat = "yuvj420p";
  std::vector<std::string> webm = EncodeArguments("a.mp4", info, "l", *ClipOutputFormat("o.webm"), "t");
  EXPECT_EQ(After(webm, "-c:v:0"), "libvpx-vp9");
  EXPECT_EQ(After(webm, "-c:a:0"), "libopus");  // AAC does not go into WebM
  EXPECT_EQ(After(webm, "-pix_fmt:v:0"), "yuv420p");
  EXPECT_EQ(After(webm, "-color_range:v:0"), "pc");
  info.pixelFormat = "rgb48le";  // RGB keeps its full chroma where the container takes it
  EXPECT_EQ(After(EncodeArguments("a", info, "l", *ClipOutputFormat("o.mkv"), "t"), "-pix_fmt:v:0"),
            "yuv444p");
  EXPECT_EQ(ClipOutputFormat("o.avi"), nullptr);
  EXPECT_TRUE(IsClipPath("holiday.MTS"));
  EXPECT_FALSE(IsClipPath("anim.gif"));
}

TEST(ClipFormats, ProbeAnswersAndProgress) {
  ClipInfo info;
  std::string error;
  ASSERT_TRUE(ParseProbe("stream|codec_name=h264|codec_type=video|width=1920|height=1080|"
                         "pix_fmt=yuv420p|color_range=tv|color_space=bt709|color_transfer=bt709|"
                         "color_primaries=bt709|r_frame_rate=30000/1001|avg_frame_rate=30000/1001|"
                         "nb_frames=N/A\n"
                         "stream|codec_name=opus|codec_type=audio|width=N/A|nb_frames=N/A\n"
                         "format|format_name=mov,mp4,m4a,3gp,3g2,mj2|duration=10.010000\n",
                         &info, &error))
      << error;
  EXPECT_EQ(info.width, 1920u);
  EXPECT_EQ(info.frames, 300);  // estimated when no packets were counted
  EXPECT_EQ(info.colourRange, "tv");
  EXPECT_EQ(info.audioCodecs, std::vector<std::string>{"opus"});
  EXPECT_FALSE(ParseProbe("stream|codec_type=audio|codec_name=mp3\nformat|duration=3\n", &info, &error));
  EXPECT_NE(error.find("no video stream"), std::string::npos);
  EXPECT_FALSE(ParseProbe("stream|codec_type=video|width=0|height=10\n", &info, &error));

  // Every frame of a short clip; a long one sampled k in every f frames.
  const std::string rgb = "scale=flags=accurate_rnd+full_chroma_int,format=rgb24";
  info.frames = 40;
  EXPECT_EQ(After(SampleArguments("c", info, 64), "-vf"), rgb);
  info.frames = 1000;
  EXPECT_EQ(After(SampleArguments("c", info, 64), "-vf"), "select=lt(mod(n*64\\,1000)\\,64)," + rgb);

  EXPECT_DOUBLE_EQ(ProgressFraction("out_time_us=2500000", 10), 0.25);
  EXPECT_DOUBLE_EQ(ProgressFraction("out_time_us=12000000", 10), 1);
  EXPECT_EQ(ProgressFraction("frame=12", 10), -1);
  EXPECT_EQ(ProgressFraction("out_time_us=N/A", 10), 0);
  EXPECT_EQ(ProgressFraction("out_time_us=5", 0), -1);
}

}  // namespace
