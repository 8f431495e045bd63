// file_values_test.cpp - a result made from the file's own values: the
// curves between and beyond levels, the tables read off a pair, and files in
// Display P3 and 16-bit ProPhoto (made here with libvips and lcms) that come
// back as they were through tables that move nothing, keep their colours
// beyond sRGB through tables that leave the ends alone, and stay smooth at
// 16 bits.
#include "command/grade/file_values.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "command/image/colour_space.h"
#include "command/image/image_files.h"

namespace {

using vips::VImage;

TEST(FileValues, CurvesInterpolateBetweenLevelsAndMoveBeyondTheEndsAsTheEnds) {
  LevelTables tables = IdentityTables();
  tables.planes[0][10] = 20;
  tables.planes[0][11] = 30;
  tables.planes[0][0] = 5;
  tables.planes[0][255] = 250;
  const LevelCurves full = CurvesOf(tables, 100);
  const LevelCurves half = CurvesOf(tables, 50);
  const struct {
    const LevelCurves* curves;
    float level, want;
  } table[] = {
      {&full, 10.0f, 20.0f}, {&full, 10.5f, 25.0f}, {&full, 10.25f, 22.5f},
      {&full, -3.0f, 2.0f},  {&full, 0.0f, 5.0f},   {&full, 260.0f, 255.0f},
      {&full, 255.0f, 250.0f}, {&half, 10.0f, 15.0f}, {&half, 10.5f, 17.75f},
      {&half, 300.0f, 297.5f},
  };
  for (const auto& row : table) {
    EXPECT_FLOAT_EQ(ThroughCurve((*row.curves)[0], row.level), row.want) << row.level;
  }
  EXPECT_FLOAT_EQ(ThroughCurve(full[1], 77.5f), 77.5f);
}

TEST(FileValues, TablesReadOffAPairFillTheLevelsNoPixelHad) {
  // Three-plane pixels whose red levels 10 and 20 went to 40 and 60; green
  // and blue as they were. Levels 11 to 19 and those beyond are filled in.
  const std::vector<std::uint8_t> before{10, 1, 2, 20, 1, 2, 10, 1, 2};
  const std::vector<std::uint8_t> after{40, 1, 2, 60, 1, 2, 40, 1, 2};
  LevelTables tables;
  ASSERT_TRUE(ReadTablesOff(before.data(), after.data(), 3, 3, &tables));
  const struct {
    std::size_t plane, level;
    int want;
  } table[] = {{0, 10, 40}, {0, 15, 50}, {0, 20, 60}, {0, 9, 39}, {0, 0, 30},
               {0, 21, 61}, {0, 255, 255}, {1, 1, 1}, {1, 0, 0}, {1, 200, 200}};
  for (const auto& row : table) {
    EXPECT_EQ(tables.planes[row.plane][row.level], row.want) << row.plane << " " << row.level;
  }
  // One level to two places: no table, so no result from the file's values.
  const std::vector<std::uint8_t> split{40, 1, 2, 60, 1, 2, 41, 1, 2};
  EXPECT_FALSE(ReadTablesOff(before.data(), split.data(), 3, 3, &tables));
  // The fourth plane is not read.
  const std::vector<std::uint8_t> before4{10, 1, 2, 0, 10, 1, 2, 255};
  const std::vector<std::uint8_t> after4{40, 1, 2, 9, 40, 1, 2, 7};
  EXPECT_TRUE(ReadTablesOff(before4.data(), after4.data(), 2, 4, &tables));
}

class FileValuesOfFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(InitImageFiles("file_values_test", &error)) << error;
  }
  void SetUp() override {
    char pattern[] = "/tmp/orvane-file-values-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string dir_;
};

// Saturated colours, as values of whatever profile they are tagged with.
VImage Colours(int width, int height) {
  VImage x = VImage::xyz(width, height);
  VImage h = x.extract_band(0) * (255.0 / width);
  VImage v = x.extract_band(1) * (255.0 / height);
  return VImage::bandjoin({h, (h * -1.0 + 255.0), v}).cast(VIPS_FORMAT_UCHAR);
}

VImage Tagged(const VImage& image, const VImage& profileFrom) {
  VImage tagged = image.copy();
  size_t length = 0;
  const void* data = profileFrom.get_blob(VIPS_META_ICC_NAME, &length);
  vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, data, length);
  return tagged;
}

// The median chroma (LCh) of a file, through its embedded profile.
double MedianChroma(const std::string& path) {
  VImage lch = VImage::new_from_file(path.c_str())
                   .icc_import(VImage::option()->set("embedded", true)->set("intent",
                                                                           VIPS_INTENT_RELATIVE))
                   .colourspace(VIPS_INTERPRETATION_LCH);
  VImage c = lch.extract_band(1).cast(VIPS_FORMAT_FLOAT);
  size_t size = 0;
  float* data = static_cast<float*>(c.write_to_memory(&size));
  std::vector<float> values(data, data + size / sizeof(float));
  g_free(data);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// A decoded file's samples written as a TIFF with its profile.
std::string Written(const DecodedImage& image, const std::string& path) {
  VImage out = VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()),
                                       image.pixels.size(), static_cast<int>(image.width),
                                       static_cast<int>(image.height),
                                       static_cast<int>(image.planes),
                                       image.sampleBytes == 2 ? VIPS_FORMAT_USHORT
                                                              : VIPS_FORMAT_UCHAR)
                   .copy();
  size_t length = 0;
  const void* data = image.metadata.get_blob(VIPS_META_ICC_NAME, &length);
  vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, data, length);
  out.write_to_file(path.c_str());
  return path;
}

// The way results were made before: the file in 8-bit sRGB through the
// tables, and back into its profile.
std::string ThroughEightBits(const std::string& from, const LevelTables& tables,
                             const std::string& path) {
  VImage file = VImage::new_from_file(from.c_str());
  std::vector<std::uint8_t> lut(256 * 3);
  for (std::size_t v = 0; v < 256; ++v) {
    for (std::size_t p = 0; p < 3; ++p) lut[v * 3 + p] = tables.planes[p][v];
  }
  VImage table = VImage::new_from_memory(lut.data(), lut.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
  size_t length = 0;
  const void* data = file.get_blob(VIPS_META_ICC_NAME, &length);
  const std::string profile = path + ".icc";
  std::FILE* f = std::fopen(profile.c_str(), "wb");
  std::fwrite(data, 1, length, f);
  std::fclose(f);
  VImage srgb = file.icc_transform("srgb", VImage::option()->set("embedded", true)->set("depth", 8));
  srgb.maplut(table)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .icc_transform(profile.c_str(), VImage::option()->set("input_profile", "srgb")->set("embedded", false))
      .write_to_file(path.c_str());
  return path;
}

TEST_F(FileValuesOfFiles, WideAndDeepFilesKeepTheirGamutAndDepth) {
  VImage colours = Colours(128, 64);
  VImage p3Made = colours.icc_transform("p3", VImage::option()->set("input_profile", "srgb"));
  const std::string prophoto = "/usr/share/color/icc/colord/ProPhotoRGB.icc";
  VImage proMade = colours.icc_transform(prophoto.c_str(),
                                         VImage::option()->set("input_profile", "srgb"));
  const std::string p3 = dir_ + "/p3.png", deep = dir_ + "/prophoto16.tif";
  Tagged(colours, p3Made).write_to_file(p3.c_str());
  // A smooth 16-bit ramp in every plane, in ProPhoto.
  VImage ramp = VImage::xyz(1024, 8).extract_band(0) * 64.0;
  VImage deepImage = VImage::bandjoin({ramp, ramp * 0.5 + 8000.0, ramp * -1.0 + 65535.0})
                         .cast(VIPS_FORMAT_USHORT)
                         .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  Tagged(deepImage, proMade).write_to_file(deep.c_str());

  LevelTables middle = IdentityTables();  // the ends left alone
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t v = 64; v < 192; ++v) middle.planes[p][v] = static_cast<std::uint8_t>(v + 8);
  }
  for (const std::string& path : {p3, deep}) {
    DecodedImage stored, same, moved;
    bool usable = false;
    ASSERT_TRUE(DecodeImageAtItsDepth(path, &stored).done()) << path;
    ASSERT_TRUE(MapFileValues(path, CurvesOf(middle, 0), ColourValues::kInSrgb, &same, &usable).done()) << path;
    EXPECT_TRUE(usable);
    EXPECT_EQ(same.pixels, stored.pixels) << path << ": tables that move nothing changed it";
    ASSERT_TRUE(MapFileValues(path, CurvesOf(middle, 100), ColourValues::kInSrgb, &moved, &usable).done()) << path;
    ASSERT_TRUE(usable) << path;
    EXPECT_EQ(moved.sampleBytes, stored.sampleBytes) << path;
    EXPECT_NE(moved.pixels, stored.pixels) << path << ": the tables moved nothing";
    // Colours beyond sRGB that the tables leave alone keep their chroma;
    // through 8-bit sRGB and back they were cut to sRGB's edge.
    const double original = MedianChroma(path);
    const double kept = MedianChroma(Written(moved, dir_ + "/moved.tif"));
    const double cut = MedianChroma(ThroughEightBits(path, middle, dir_ + "/cut.tif"));
    std::printf("%s: median chroma %.1f, made from its values %.1f, through 8-bit sRGB %.1f\n",
                path.c_str(), original, kept, cut);
    EXPECT_GT(kept, cut + 1.0) << path;
    EXPECT_LT(cut, original - 4.0) << path << ": the fixture holds no colours beyond sRGB";
    // Every pixel whose three planes lie where the tables move nothing (in
    // sRGB's encoding, beyond its ends too) is as the file had it.
    SrgbFloats conversion;
    ASSERT_TRUE(OpenSrgbFloats(stored.metadata, ColourValues::kInSrgb, &conversion));
    const std::size_t pixels = static_cast<std::size_t>(stored.width) * stored.height;
    const auto sample = [&](const DecodedImage& image, std::size_t i) -> int {
      if (image.sampleBytes == 1) return image.pixels[i];
      std::uint16_t v;
      std::memcpy(&v, image.pixels.data() + i * 2, 2);
      return v;
    };
    std::size_t untouched = 0, beyond = 0;
    int furthest = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      std::uint16_t values[3];
      for (std::size_t p = 0; p < 3; ++p) {
        const int v = sample(stored, i * stored.planes + p);
        values[p] = static_cast<std::uint16_t>(stored.sampleBytes == 1 ? v * 257 : v);
      }
      float rgb[3];
      IntoSrgbFloats(conversion, values, 1, rgb);
      bool touched = false, outside = false;
      for (float f : rgb) {
        touched = touched || (f * 255.0f > 63.0f && f * 255.0f < 193.0f);
        outside = outside || f < -0.01f || f > 1.01f;
      }
      if (touched) continue;
      ++untouched;
      beyond += outside ? 1 : 0;
      for (std::size_t p = 0; p < 3; ++p) {
        const std::size_t at = i * stored.planes + p;
        furthest = std::max(furthest, std::abs(sample(moved, at) - sample(stored, at)));
      }
    }
    EXPECT_GT(beyond, pixels / 10) << path << ": too few untouched colours beyond sRGB to tell";
    EXPECT_LE(furthest, stored.sampleBytes == 2 ? 2 : 1)
        << path << ": of " << untouched << " pixels the tables leave alone, one moved";
    if (path == deep) {
      std::set<std::uint16_t> reds;
      for (std::size_t i = 0; i < moved.pixels.size() / 2; i += 3) {
        std::uint16_t v;
        std::memcpy(&v, moved.pixels.data() + i * 2, 2);
        reds.insert(v);
      }
      EXPECT_GT(reds.size(), 900u) << "the 16-bit ramp lost its depth";
    }
  }
}

}  // namespace
