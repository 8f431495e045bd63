// loader_warnings_test.cpp - a warning about metadata only is a note, never
// damage: files whose EXIF, JFIF header or PNG chunks are odd (written byte
// by byte here, as cameras and editors write them) decode whole with a
// note; files whose image data is cut or broken are still refused.
#include "command/image/loader_warnings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/image/image_files.h"

namespace {

using vips::VImage;

TEST(LoaderWarnings, KnownMetadataWordsAndNothingElse) {
  const struct {
    const char* message;
    WarningKind kind;
  } table[] = {
      {"read gave 2 warnings", WarningKind::kCount},
      {"unknown EXIF resolution unit", WarningKind::kMetadata},
      {"VipsJpeg: Warning: unknown JFIF revision number 3.01\n", WarningKind::kMetadata},
      {"tEXt: CRC error", WarningKind::kMetadata},
      {"iCCP: too short", WarningKind::kMetadata},
      {"eXIf: duplicate", WarningKind::kMetadata},
      // Image data, transparency, or words not known.
      {"VipsJpeg: Premature end of JPEG file", WarningKind::kDamage},
      {"VipsJpeg: Warning: unknown JFIF revision number 3.01\nVipsJpeg: Premature end of JPEG file",
       WarningKind::kDamage},
      {"VipsJpeg: Corrupt JPEG data: premature end of data segment", WarningKind::kDamage},
      {"not enough data", WarningKind::kDamage},
      {"IDAT: CRC error", WarningKind::kDamage},
      {"tRNS: invalid", WarningKind::kDamage},
      {"t3Xt: odd", WarningKind::kDamage},
      {"read gave 1 warnings\nVipsJpeg: Premature end of JPEG file", WarningKind::kDamage},
      {"", WarningKind::kDamage},
      {"\n", WarningKind::kDamage},
  };
  for (const auto& row : table) {
    EXPECT_EQ(ClassifyWarning(row.message), row.kind) << "'" << row.message << "'";
  }
  // libvips' buffer after another file's damage: only the count's last
  // lines are this file's.
  const std::string buffer =
      "VipsJpeg: Premature end of JPEG file\nVipsJpeg: Warning: unknown JFIF revision number 3.01\n";
  std::string said;
  EXPECT_EQ(WarningCount("read gave 1 warnings"), 1u);
  EXPECT_EQ(ClassifyWarning(buffer, &said, 1), WarningKind::kMetadata);
  EXPECT_EQ(said, "unknown JFIF revision number 3.01");
  EXPECT_EQ(ClassifyWarning(buffer, &said, 2), WarningKind::kDamage);
  EXPECT_EQ(said, "Premature end of JPEG file");
}

std::string Bytes(void* data, size_t size) {
  std::string bytes(static_cast<char*>(data), size);
  g_free(data);
  return bytes;
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xffff) + Le16(v >> 16); }
std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xff),
          static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

// A little-endian TIFF block whose first directory holds a resolution of 72
// by 72 in a unit EXIF does not define (0), as one camera maker writes it.
std::string OddResolutionExif() {
  const std::uint32_t values = 8 + 2 + 3 * 12 + 4;
  std::string tiff = "II*" + std::string(1, '\0') + Le32(8) + Le16(3);
  tiff += Le16(0x011a) + Le16(5) + Le32(1) + Le32(values);
  tiff += Le16(0x011b) + Le16(5) + Le32(1) + Le32(values + 8);
  tiff += Le16(0x0128) + Le16(3) + Le32(1) + Le16(0) + Le16(0);
  tiff += Le32(0) + Le32(72) + Le32(1) + Le32(72) + Le32(1);
  return tiff;
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& body, bool rightCrc = true) {
  std::string typed = type + body;
  std::uint32_t crc = Crc32(typed);
  return Be32(static_cast<std::uint32_t>(body.size())) + typed + Be32(rightCrc ? crc : crc ^ 1);
}

class MetadataWarnings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(InitImageFiles("loader_warnings_test", &error)) << error;
  }
  void SetUp() override {
    char pattern[] = "/tmp/orvane-loader-warnings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    VImage noise = VImage::gaussnoise(64, 48, VImage::option()->set("sigma", 80.0));
    VImage rgb = VImage::bandjoin({noise, noise.rot180(), noise.fliphor()}).cast(VIPS_FORMAT_UCHAR);
    size_t size = 0;
    void* data = nullptr;
    rgb.write_to_buffer(".jpg", &data, &size, VImage::option()->set("strip", true));
    jpeg_ = Bytes(data, size);
    rgb.write_to_buffer(".png", &data, &size, VImage::option()->set("strip", true));
    png_ = Bytes(data, size);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // The file's pixels as they were written, with metadata put in after its
  // signature (JPEG: an APP segment after SOI; PNG: a chunk after IHDR).
  std::string JpegWith(const std::string& segment) const { return jpeg_.substr(0, 2) + segment + jpeg_.substr(2); }
  std::string PngWith(const std::string& chunk) const {
    return png_.substr(0, 8 + 25) + chunk + png_.substr(8 + 25);
  }
  std::string dir_, jpeg_, png_;
};

TEST_F(MetadataWarnings, OddMetadataDecodesWholeWithANoteAndDamageIsRefused) {
  const std::string exif = "Exif" + std::string(2, '\0') + OddResolutionExif();
  const std::string app1 = "\xff\xe1" + std::string(1, static_cast<char>((exif.size() + 2) >> 8)) +
                           std::string(1, static_cast<char>((exif.size() + 2) & 0xff)) + exif;
  const std::string jfif13 = std::string("\xff\xe0\x00\x10JFIF\x00\x03\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  const struct {
    const char* name;
    std::string bytes;
    const char* says;  // in a note when whole, in the failure when not
    bool whole;
  } files[] = {
      // Odd metadata does not hide damage to the pixels beside it; and the
      // damaged files' words, which libvips keeps, are not taken for the
      // whole files' after them.
      {"exif-cut.jpg", JpegWith(jfif13 + app1).substr(0, jpeg_.size() * 2 / 3),
       "damaged or truncated (Premature end of", false},
      {"text-cut.png",
       PngWith(PngChunk("tEXt", std::string("Comment\0hi", 10), false)).substr(0, png_.size() * 2 / 3),
       "damaged or truncated", false},
      {"exif-unit.jpg", JpegWith(app1), "unknown EXIF resolution unit", true},
      {"jfif-3.jpg", JpegWith(jfif13), "unknown JFIF revision number 3.01", true},
      {"exif-unit.png", PngWith(PngChunk("eXIf", OddResolutionExif())),
       "unknown EXIF resolution unit", true},
      {"text-crc.png", PngWith(PngChunk("tEXt", std::string("Comment\0hi", 10), false)),
       "tEXt: CRC error", true},
      {"short-icc.png", PngWith(PngChunk("iCCP", std::string("p\0\0", 3) + "xx")), "iCCP", true},
  };
  for (const auto& file : files) {
    const std::string path = dir_ + "/" + file.name;
    Write(path, file.bytes);
    DecodedImage image;
    Outcome decoded = DecodeImage(path, ColourValues::kInSrgb, &image);
    if (!file.whole) {
      EXPECT_TRUE(decoded.failed()) << file.name;
      EXPECT_NE(decoded.failure().find(file.says), std::string::npos)
          << file.name << ": " << decoded.failure();
      continue;
    }
    ASSERT_TRUE(decoded.done()) << file.name << ": " << decoded.failure();
    std::string notes;
    for (const std::string& note : image.notes) notes += note + "|";
    EXPECT_NE(notes.find(std::string("its metadata: ") + file.says), std::string::npos)
        << file.name << ": " << notes;
    // Said once, though the loader warns for the header and the pixels.
    EXPECT_EQ(image.notes.size(), 1u) << file.name << ": " << notes;
    // Every pixel as the plain file gives it.
    const bool isJpeg = std::string(file.name).find(".jpg") != std::string::npos;
    const std::string plain = dir_ + (isJpeg ? "/plain.jpg" : "/plain.png");
    Write(plain, isJpeg ? jpeg_ : png_);
    DecodedImage want;
    ASSERT_TRUE(DecodeImage(plain, ColourValues::kInSrgb, &want).done());
    EXPECT_EQ(image.pixels, want.pixels) << file.name;
    std::vector<std::uint8_t> mask;
    EXPECT_TRUE(DecodeMask(path, 64, 48, &mask).done()) << file.name;
  }
}

}  // namespace
