// colour_space_test.cpp - images with a profile are decoded into sRGB and
// their results saved back into their own profile; sRGB images, images
// without a profile and --raw-values keep the bytes they had, and the choice
// is each decode's own; a profile lcms cannot use either way is said, never a
// failure.
#include "command/image/colour_space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "command/image/image_files.h"
#include "command/os/output_files.h"
#include "command/run/image_run.h"
#include "tests/command/fixtures.h"

using vips::VImage;

namespace {

// The file's values as libvips decodes them, with no conversion.
std::vector<int> RawValues(const VImage& image) {
  VImage eight = image.format() == VIPS_FORMAT_USHORT
                     ? image.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", true))
                     : image;
  size_t size = 0;
  void* data = eight.write_to_memory(&size);
  std::vector<int> values(static_cast<const std::uint8_t*>(data),
                          static_cast<const std::uint8_t*>(data) + size);
  g_free(data);
  return values;
}

std::vector<int> Values(const std::uint8_t* data, std::size_t size) {
  return std::vector<int>(data, data + size);
}

std::string Profile(const VImage& image) {
  if (!image.get_typeof(VIPS_META_ICC_NAME)) return "";
  size_t length = 0;
  const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
  return std::string(static_cast<const char*>(data), length);
}

// A profile lcms opens and can do nothing with: a display profile for RGB
// with a sound header and no tags at all.
void TagWithProfileOfNoUse(VImage* image) {
  std::string bytes(132, '\0');
  const auto put = [&](std::size_t at, const char* four) { bytes.replace(at, 4, four, 4); };
  bytes[3] = static_cast<char>(132);  // its size, big-endian
  bytes[8] = 2;                       // version 2.1
  bytes[9] = 0x10;
  put(12, "mntr");
  put(16, "RGB ");
  put(20, "XYZ ");
  put(36, "acsp");
  vips_image_set_blob_copy(image->get_image(), VIPS_META_ICC_NAME, bytes.data(), bytes.size());
}

// The mean and the largest of the differences between two images' values.
struct Distance {
  double mean = 1000;
  int furthest = 1000;
};
Distance Between(const std::vector<int>& a, const std::vector<int>& b) {
  Distance d;
  if (a.size() != b.size() || a.empty()) return d;
  long total = 0;
  d.furthest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    total += std::abs(a[i] - b[i]);
    d.furthest = std::max(d.furthest, std::abs(a[i] - b[i]));
  }
  d.mean = static_cast<double>(total) / static_cast<double>(a.size());
  return d;
}

class ColourSpace : public WithImageFiles {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WithImageFiles::SetUp());
    // Ramps and saturated corners: colours well inside sRGB and at its edge.
    VImage x = VImage::xyz(64, 48).extract_band(0) * 4;
    VImage y = VImage::xyz(64, 48).extract_band(1) * 5;
    srgb_ = VImage::bandjoin({x, y, (x + y) / 2})
                .cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The same colours in Display P3 (libvips' own profile).
    p3_ = srgb_.icc_transform("p3", VImage::option()->set("input_profile", "srgb"));
  }
  void TearDown() override {
    WithImageFiles::TearDown();
  }
  std::string Write(const VImage& image, const std::string& name) {
    std::string path = dir_ + "/" + name;
    image.write_to_file(path.c_str());
    return path;
  }
  VImage srgb_;
  VImage p3_;
};

TEST_F(ColourSpace, AnImageWithAProfileIsDecodedIntoSrgb) {
  VImage alpha = (VImage::xyz(64, 48).extract_band(0) * 3).cast(VIPS_FORMAT_UCHAR);
  struct Case {
    const char* name;
    VImage file;
    int planes;
  } cases[] = {
      {"p3.png", p3_, 3},
      {"p3.jpg", p3_, 3},
      {"p3-16.tif",
       srgb_.icc_transform("p3", VImage::option()->set("input_profile", "srgb")->set("depth", 16)),
       3},
      {"p3-alpha.png", p3_.bandjoin(alpha), 4},
  };
  const std::vector<int> srgb = RawValues(srgb_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage image;
    Outcome decoded = DecodeImage(Write(c.file, c.name), ColourValues::kInSrgb, &image);
    ASSERT_TRUE(decoded.done()) << decoded.failure();
    EXPECT_TRUE(image.inSrgb);
    ASSERT_EQ(image.planes, static_cast<std::uint32_t>(c.planes));
    std::vector<int> colour, transparency;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      (c.planes == 4 && i % 4 == 3 ? transparency : colour).push_back(image.pixels[i]);
    }
    // Back to the values they were made from, give or take rounding (a
    // channel near nought in a saturated colour takes it worst) and the
    // JPEG's own loss. Taken as they are, P3's values are far off.
    Distance d = Between(colour, srgb);
    const bool jpeg = std::string(c.name).find(".jpg") != std::string::npos;
    EXPECT_LE(d.mean, jpeg ? 2.0 : 0.6);
    EXPECT_LE(d.furthest, jpeg ? 32 : 16);
    if (c.planes == 4) EXPECT_EQ(transparency, RawValues(alpha));
  }
}

TEST_F(ColourSpace, SrgbNoProfileAndRawValuesKeepTheirBytes) {
  VImage tagged = srgb_.icc_transform("srgb", VImage::option()->set("input_profile", "srgb"));
  struct Case {
    const char* name;
    VImage file;
    ColourValues values;
  } cases[] = {
      {"none.png", srgb_, ColourValues::kInSrgb},
      {"srgb.png", tagged, ColourValues::kInSrgb},
      {"p3-raw.png", p3_, ColourValues::kRaw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(c.file, c.name);
    DecodedImage image;
    ASSERT_TRUE(DecodeImage(path, c.values, &image).done());
    EXPECT_FALSE(image.inSrgb);
    EXPECT_EQ(Values(image.pixels.data(), image.pixels.size()),
              RawValues(VImage::new_from_file(path.c_str())));
    // Saved as they came, profile and all.
    TemporaryOutput temporary;
    std::string error;
    ASSERT_TRUE(temporary.Create(dir_ + "/out-" + c.name, &error)) << error;
    std::vector<std::string> notes;
    ASSERT_TRUE(SaveResult(dir_ + "/out-" + c.name, &temporary, image, image.pixels.data(), {}, &notes)
                    .done());
    ASSERT_TRUE(temporary.Commit(&error)) << error;
    VImage out = VImage::new_from_file((dir_ + "/out-" + c.name).c_str());
    EXPECT_EQ(RawValues(out), RawValues(VImage::new_from_file(path.c_str())));
    EXPECT_EQ(Profile(out), Profile(c.file));
    EXPECT_TRUE(notes.empty());
  }
}

// One process decodes the same Display P3 file both ways: in turn, on two
// threads at once, and through a run's settings as a batch's decode step
// takes them. Nothing of one decode's choice is left for the next.
TEST_F(ColourSpace, EachDecodeTakesItsOwnChoiceOfValues) {
  const std::string path = Write(p3_, "p3.png");
  const std::vector<int> stored = RawValues(p3_);
  const std::vector<int> srgb = RawValues(srgb_);
  const auto expectChosen = [&](const DecodedImage& image, ColourValues values) {
    const std::vector<int> got = Values(image.data(), image.pixels.size());
    if (values == ColourValues::kRaw) {
      EXPECT_FALSE(image.inSrgb);
      EXPECT_EQ(got, stored);
    } else {
      EXPECT_TRUE(image.inSrgb);
      EXPECT_LE(Between(got, srgb).mean, 0.6);
    }
  };
  for (ColourValues values : {ColourValues::kRaw, ColourValues::kInSrgb, ColourValues::kRaw}) {
    SCOPED_TRACE(values == ColourValues::kRaw ? "raw" : "in sRGB");
    DecodedImage image;
    ASSERT_TRUE(DecodeImage(path, values, &image).done());
    expectChosen(image, values);

    RunSettings settings;
    settings.colours = values;
    ImageInHand hand;
    DecodeStep(&hand, path, settings);
    ASSERT_TRUE(hand.decoded) << hand.result.failure;
    expectChosen(hand.image, values);
  }

  DecodedImage raw, converted;
  Outcome rawDecoded = Outcome::Stopped();
  std::thread other([&] { rawDecoded = DecodeImage(path, ColourValues::kRaw, &raw); });
  Outcome convertedDecoded = DecodeImage(path, ColourValues::kInSrgb, &converted);
  other.join();
  ASSERT_TRUE(rawDecoded.done() && convertedDecoded.done());
  expectChosen(raw, ColourValues::kRaw);
  expectChosen(converted, ColourValues::kInSrgb);
}

TEST_F(ColourSpace, AResultGoesBackIntoTheImagesOwnProfile) {
  std::string path = Write(p3_, "p3.png");
  DecodedImage image;
  ASSERT_TRUE(DecodeImage(path, ColourValues::kInSrgb, &image).done());
  ASSERT_TRUE(image.inSrgb);
  TemporaryOutput temporary;
  std::string error;
  ASSERT_TRUE(temporary.Create(dir_ + "/out.png", &error)) << error;
  std::vector<std::string> notes;
  ASSERT_TRUE(SaveResult(dir_ + "/out.png", &temporary, image, image.pixels.data(), {}, &notes).done());
  ASSERT_TRUE(temporary.Commit(&error)) << error;
  EXPECT_TRUE(notes.empty());
  VImage out = VImage::new_from_file((dir_ + "/out.png").c_str());
  EXPECT_EQ(Profile(out), Profile(p3_));
  // Unchanged by the run, the result holds the input's values again.
  Distance d = Between(RawValues(out), RawValues(p3_));
  EXPECT_LE(d.mean, 0.6);
  EXPECT_LE(d.furthest, 8);
}

TEST_F(ColourSpace, AProfileLcmsCannotUseIsSaidAndTheValuesKept) {
  VImage broken = srgb_.copy();
  TagWithProfileOfNoUse(&broken);
  bool converted = true;
  std::vector<std::string> notes;
  VImage in = IntoSrgb(broken, &converted, &notes);
  EXPECT_FALSE(converted);
  EXPECT_EQ(RawValues(in), RawValues(srgb_));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("its colour profile cannot be used"), std::string::npos) << notes[0];

  // A result whose profile takes no colours back stays in sRGB, and says so.
  notes.clear();
  VImage out = OutOfSrgb(broken, "out.png", &notes);
  EXPECT_EQ(RawValues(out), RawValues(srgb_));
  EXPECT_EQ(Profile(out).substr(16, 4), "RGB ");
  EXPECT_NE(Profile(out), Profile(broken));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("written in sRGB"), std::string::npos) << notes[0];
}

}  // namespace
