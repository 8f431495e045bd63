// image_save_test.cpp - how results are coded: a lossless input stays
// lossless in its own format, --lossless and --quality reach the formats
// that have them and are a note for the others, and a TIFF keeps its
// compression. Fixtures are noise, which no lossy coding keeps exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "command/image/image_files.h"
#include "command/os/output_files.h"
#include "tests/command/fixtures.h"

using vips::VImage;

namespace {

class ImageSave : public WithImageFiles {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WithImageFiles::SetUp());
    std::uint32_t seed = 7;
    noise_.resize(64 * 48 * 3);
    for (std::uint8_t& byte : noise_) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(seed >> 24);
    }
  }

  VImage Noise() {
    return VImage::new_from_memory(noise_.data(), noise_.size(), 64, 48, 3, VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  }

  // The input written by libvips' own saver, named with its options.
  std::string Input(const std::string& name, const std::string& options) {
    std::string path = dir_ + "/" + name;
    Noise().write_to_file((path + "[" + options + "]").c_str());
    return path;
  }

  // The input decoded and saved again (no module between) as output.
  void Save(const std::string& input, const std::string& output, const SaveChoices& choices,
            std::vector<std::string>* notes) {
    DecodedImage image;
    Outcome decoded = DecodeImage(input, ColourValues::kInSrgb, &image);
    ASSERT_TRUE(decoded.done()) << input << ": " << decoded.failure();
    TemporaryOutput temporary;
    std::string error;
    ASSERT_TRUE(temporary.Create(output, &error)) << error;
    ASSERT_TRUE(SaveResult(output, &temporary, image, image.data(), choices, notes).done());
    ASSERT_TRUE(temporary.Commit(&error)) << error;
  }

  // The largest difference of any sample from the noise.
  int MaxError(const std::string& path) {
    DecodedImage image;
    EXPECT_TRUE(DecodeImage(path, ColourValues::kInSrgb, &image).done()) << path;
    if (image.planes != 3 || image.pixels.size() != noise_.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < noise_.size(); ++i) {
      most = std::max(most, std::abs(int{image.pixels[i]} - int{noise_[i]}));
    }
    return most;
  }

  static long long Bytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  }

  std::vector<std::uint8_t> noise_;
};

bool Says(const std::vector<std::string>& notes, const std::string& words) {
  for (const std::string& note : notes) {
    if (note.find(words) != std::string::npos) return true;
  }
  return false;
}

TEST_F(ImageSave, LosslessWhereTheInputOrTheUserAsks) {
  struct Case {
    const char* input;
    const char* options;  // the input's own saver's
    const char* output;
    SaveChoices choices;
    bool lossless;  // the result is exactly the input
  };
  const Case cases[] = {
      {"in.webp", "lossless", "out.webp", {}, true},
      {"in.webp", "Q=90", "out.webp", {}, false},
      {"in.webp", "lossless", "out.webp", {80, false}, false},  // a quality asked for wins
      {"in.png", "", "out.webp", {}, false},                   // another format is not kept
      {"in.png", "", "out.webp", {0, true}, true},
      {"in.jxl", "lossless", "out.jxl", {}, true},
      {"in.jxl", "Q=90", "out.jxl", {}, false},
      {"in.png", "", "out.jxl", {0, true}, true},
      {"in.png", "", "out.heic", {0, true}, true},
      {"in.png", "", "out.avif", {0, true}, true},
      {"in.avif", "Q=90", "out.avif", {}, false},
      {"in.webp", "lossless", "out.jpg", {}, false},
      {"in.png", "", "out.png", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + "[" + c.options + "] -> " + c.output);
    std::string input = Input(c.input, c.options);
    std::string output = dir_ + "/" + c.output;
    std::vector<std::string> notes;
    Save(input, output, c.choices, &notes);
    int error = MaxError(output);
    if (c.lossless) {
      EXPECT_EQ(error, 0);
    } else {
      EXPECT_GT(error, 0);
    }
  }
  // A lossless AVIF says so by its identity matrix, and stays one. (libheif
  // writes no such profile for HEVC: a HEIC's matrix is in its stream only.)
  std::vector<std::string> notes;
  Save(Input("noise.png", ""), dir_ + "/lossless.avif", {0, true}, &notes);
  Save(dir_ + "/lossless.avif", dir_ + "/again.avif", {}, &notes);
  EXPECT_EQ(MaxError(dir_ + "/again.avif"), 0);
}

TEST_F(ImageSave, AJpegXlKeepsTransparencyAndItsOrientation) {
  // Noise with an alpha plane of noise too, tagged to be shown turned.
  VImage rgba = VImage::new_from_memory(noise_.data(), 64 * 36 * 4, 64, 36, 4, VIPS_FORMAT_UCHAR)
                    .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  std::string input = dir_ + "/rgba.png", output = dir_ + "/rgba.jxl";
  rgba.pngsave(input.c_str());
  DecodedImage image;
  ASSERT_TRUE(DecodeImage(input, ColourValues::kInSrgb, &image).done());
  image.metadata.set(VIPS_META_ORIENTATION, 6);
  TemporaryOutput temporary;
  std::string error;
  std::vector<std::string> notes;
  ASSERT_TRUE(temporary.Create(output, &error)) << error;
  ASSERT_TRUE(SaveResult(output, &temporary, image, image.data(), {0, true}, &notes).done());
  ASSERT_TRUE(temporary.Commit(&error)) << error;
  // libjxl turns the picture as the codestream's orientation says.
  VImage back = VImage::new_from_file(output.c_str());
  ASSERT_EQ(back.bands(), 4);
  EXPECT_EQ(back.width(), 36);
  EXPECT_EQ((back.rot(VIPS_ANGLE_D270) - rgba).abs().max(), 0.0);
}

TEST_F(ImageSave, TheInputsCodingIsReadFromItsFile) {
  struct Case {
    const char* name;
    const char* options;
    bool lossless;
  };
  const Case cases[] = {
      {"a.webp", "lossless", true},  {"b.webp", "Q=75", false},
      {"c.webp", "near_lossless", true}, {"d.jxl", "lossless", true},
      {"e.jxl", "Q=75", false},      {"f.tif", "compression=lzw", true},
      {"g.tif", "compression=jpeg", false}, {"h.png", "", false},  // PNG needs no keeping
  };
  for (const Case& c : cases) {
    std::string path = Input(c.name, c.options);
    VImage file = VImage::new_from_file(path.c_str());
    EXPECT_EQ(ReadCoding(path, file).lossless, c.lossless) << c.name << "[" << c.options << "]";
  }
  // What is not the format it claims to be is lossy, read no further.
  std::string fake = dir_ + "/fake.webp";
  FILE* f = std::fopen(fake.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("RIFF\xff\xff\xff\xffWEBPVP8X\xff\xff\xff\x7f", f);
  std::fclose(f);
  EXPECT_FALSE(WebpIsLossless(fake));
  EXPECT_FALSE(JxlKeepsOriginalColour(fake));
}

TEST_F(ImageSave, ATiffKeepsItsCompression) {
  struct Case {
    const char* options;
    SaveChoices choices;
    VipsForeignTiffCompression kept;
    bool predictor;
    bool exact;  // the same pixels as the noise
  };
  const Case cases[] = {
      {"compression=none", {}, VIPS_FOREIGN_TIFF_COMPRESSION_NONE, false, true},
      {"compression=lzw,predictor=horizontal", {}, VIPS_FOREIGN_TIFF_COMPRESSION_LZW, true, true},
      {"compression=lzw,predictor=none", {}, VIPS_FOREIGN_TIFF_COMPRESSION_LZW, false, true},
      {"compression=deflate", {}, VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, true, true},
      {"compression=packbits", {}, VIPS_FOREIGN_TIFF_COMPRESSION_PACKBITS, false, true},
      {"compression=zstd,predictor=none", {}, VIPS_FOREIGN_TIFF_COMPRESSION_ZSTD, false, true},
      {"compression=jpeg", {}, VIPS_FOREIGN_TIFF_COMPRESSION_JPEG, false, false},
      // --lossless puts deflate in place of a lossy compression.
      {"compression=jpeg", {0, true}, VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string input = Input("in" + std::to_string(n) + ".tif", c.options);
    std::string output = dir_ + "/out" + std::to_string(n++) + ".tif";
    std::vector<std::string> notes;
    Save(input, output, c.choices, &notes);
    StoredCoding coding = ReadCoding(output, VImage::new_from_file(output.c_str()));
    EXPECT_TRUE(coding.tiff);
    EXPECT_EQ(coding.tiffCompression, c.kept);
    EXPECT_EQ(coding.tiffPredictor != VIPS_FOREIGN_TIFF_PREDICTOR_NONE, c.predictor);
    if (c.exact) EXPECT_EQ(MaxError(output), 0);
  }
  // Another format's input gives an uncompressed TIFF, as before.
  std::vector<std::string> notes;
  Save(Input("in.png", ""), dir_ + "/from-png.tif", {}, &notes);
  std::string fromPng = dir_ + "/from-png.tif";
  EXPECT_EQ(ReadCoding(fromPng, VImage::new_from_file(fromPng.c_str())).tiffCompression,
            VIPS_FOREIGN_TIFF_COMPRESSION_NONE);
}

TEST_F(ImageSave, QualityReachesTheFormatsThatHaveOne) {
  // A gradient: quality means little to noise (and AV1 at 64 x 48 turns it
  // upside down).
  std::vector<std::uint8_t> smooth(192 * 128 * 3);
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    std::size_t x = i / 3 % 192, y = i / 3 / 192;
    smooth[i] = static_cast<std::uint8_t>(i % 3 == 0 ? x : i % 3 == 1 ? y * 2 : (x + y + noise_[i % noise_.size()] / 12));
  }
  std::string input = dir_ + "/smooth.png";
  VImage::new_from_memory(smooth.data(), smooth.size(), 192, 128, 3, VIPS_FORMAT_UCHAR)
      .pngsave(input.c_str());
  for (const char* ext : {".jpg", ".webp", ".heic", ".avif", ".jxl"}) {
    SCOPED_TRACE(ext);
    std::vector<std::string> notes;
    std::string low = dir_ + "/low" + ext, high = dir_ + "/high" + ext;
    Save(input, low, {5, false}, &notes);
    Save(input, high, {100, false}, &notes);
    EXPECT_LT(Bytes(low) * 4, Bytes(high));
    EXPECT_TRUE(notes.empty()) << notes[0];
  }
  // A TIFF with JPEG compression has a quality too.
  std::string jpegTiff = Input("jpeg.tif", "compression=jpeg");
  std::vector<std::string> notes;
  Save(jpegTiff, dir_ + "/low.tif", {5, false}, &notes);
  Save(jpegTiff, dir_ + "/high.tif", {100, false}, &notes);
  EXPECT_LT(Bytes(dir_ + "/low.tif") * 2, Bytes(dir_ + "/high.tif"));
  EXPECT_TRUE(notes.empty());
}

TEST_F(ImageSave, AChoiceAFormatCannotTakeIsANote) {
  struct Case {
    const char* input;
    const char* output;
    SaveChoices choices;
    const char* note;
  };
  const Case cases[] = {
      {"in.png", "out.png", {80, false}, "PNG is lossless; --quality is not used"},
      {"in.png", "out.gif", {80, false}, "GIF has no quality"},
      {"in.png", "out.gif", {0, true}, "GIF holds at most 256 colours"},
      {"in.png", "out.jpg", {0, true}, "JPEG has no lossless coding; written at quality 95"},
      {"in.tif", "out.tif", {80, false}, "TIFF with lzw compression is lossless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
    std::string input = Input(c.input, std::string(c.input) == "in.tif" ? "compression=lzw" : "");
    std::vector<std::string> notes;
    Save(input, dir_ + "/" + c.output, c.choices, &notes);
    EXPECT_TRUE(Says(notes, c.note)) << (notes.empty() ? "no note" : notes[0]);
  }
}

}  // namespace
