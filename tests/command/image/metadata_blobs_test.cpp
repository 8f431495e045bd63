// metadata_blobs_test.cpp - the EXIF thumbnail unlinked and IPTC moved
// between JPEG's and TIFF's forms, from small hand-made blocks: whole ones,
// both byte orders, and cut or lying ones, which come back unchanged.
#include "command/image/metadata_blobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A TIFF header and a first directory of one entry, linked to a second
// directory at offset 26, in either byte order.
std::string Exif(bool little, bool jpegStart) {
  std::string tiff = little ? Bytes({'I', 'I', 42, 0, 8, 0, 0, 0,  // header
                                     1, 0,                            // one entry
                                     0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'O', 'r', 'v', 0,
                                     26, 0, 0, 0,  // the next directory
                                     0, 0, 0, 0, 0, 0})
                            : Bytes({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                     0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'O', 'r', 'v', 0,
                                     0, 0, 0, 26,
                                     0, 0, 0, 0, 0, 0});
  return jpegStart ? std::string("Exif\0\0", 6) + tiff : tiff;
}

TEST(MetadataBlobs, TheThumbnailsDirectoryIsUnlinked) {
  for (bool little : {true, false}) {
    for (bool jpegStart : {true, false}) {
      std::string exif = Exif(little, jpegStart);
      std::string without = ExifWithoutThumbnail(exif);
      std::size_t link = (jpegStart ? 6 : 0) + 22;
      ASSERT_EQ(without.size(), exif.size());
      EXPECT_EQ(without.substr(link, 4), std::string(4, '\0'));
      EXPECT_EQ(without.substr(0, link), exif.substr(0, link)) << "the rest is as it was";
    }
  }
  // What does not parse comes back as it was.
  std::string exif = Exif(true, true);
  const std::vector<std::string> unparsed = {
      "",
      "Exif\0\0",
      exif.substr(0, 12),                   // cut in the directory
      exif.substr(0, 28),                   // cut in the link
      Bytes({'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}),     // not 42
      Bytes({'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),   // a directory past the end
      Bytes({'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0, 0}),   // more entries than bytes
      Bytes({'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
  };
  for (const std::string& u : unparsed) EXPECT_EQ(ExifWithoutThumbnail(u), u);
}

TEST(MetadataBlobs, IptcInJpegsFormAndTiffs) {
  const std::string records = Bytes({0x1C, 2, 25, 0, 3, 'k', 'e', 'y'});  // a keyword
  // Photoshop's resources: another one first (a name of 3, padded), then
  // the records, odd in length and so padded.
  std::string photoshop = std::string("Photoshop 3.0\0", 14) + "8BIM" + Bytes({0x03, 0xED}) +
                          Bytes({3, 'a', 'b', 'c'}) + Bytes({0, 0, 0, 2, 9, 9}) + "8BIM" +
                          Bytes({0x04, 0x04, 0, 0, 0, 0, 0, 8}) + records;
  EXPECT_EQ(IptcAsRecords(photoshop), records);
  EXPECT_EQ(IptcAsRecords(records), records);
  EXPECT_EQ(IptcAsPhotoshop(photoshop), photoshop) << "kept whole, other resources too";
  std::string wrapped = IptcAsPhotoshop(records);
  EXPECT_EQ(wrapped.compare(0, 14, std::string("Photoshop 3.0\0", 14)), 0);
  EXPECT_EQ(IptcAsRecords(wrapped), records) << "a round trip";
  std::string odd = records + "x";
  EXPECT_EQ(IptcAsRecords(IptcAsPhotoshop(odd)), odd);

  // No records: nothing in either form.
  const std::vector<std::string> none = {
      "",
      "garbage",
      std::string("Photoshop 3.0\0", 14),
      std::string("Photoshop 3.0\0", 14) + "8BIM" + Bytes({0x04, 0x04, 0, 0, 0x7F, 0, 0, 0}),
      std::string("Photoshop 3.0\0", 14) + "8BIM" + Bytes({0x04, 0x04, 0xFF}),
  };
  for (const std::string& n : none) {
    EXPECT_EQ(IptcAsRecords(n), "");
    if (n.compare(0, 14, std::string("Photoshop 3.0\0", 14)) != 0) EXPECT_EQ(IptcAsPhotoshop(n), "");
  }
}

}  // namespace
