// Names, version texts, file flags and target systems into the host record.
#include <gtest/gtest.h>

#include <cstring>

#include "hostid/host_tables.h"
#include "hostid/host_version_query.h"
#include "hostid/version_fields.h"

namespace {
// The parameter binds only to an array of five chars, four characters and the closing zero, so a
// shorter code such as "PM5" does not compile.
constexpr FourCharCode Code(const char (&c)[5]) { return MakeFourCharCode(c[0], c[1], c[2], c[3]); }
}  // namespace

// Letter case is ignored, and a text that is only the start of a known name still matches, as
// "Adobe P" does. A text running past the name misses, and so does the empty one.
TEST(NameToSignatureTest, WholeNamesLeadingPartsAndMisses) {
  struct Case {
    const char* text;
    FourCharCode signature;
  } cases[] = {
      {"Adobe Premiere", Code("PrMr")},
      {"adobe premiere", Code("PrMr")},
      {"ADOBE PREMIERE", Code("PrMr")},
      {"Adobe Premiere Pro", 0},
      {"PM", Code("ALD5")},
      {"PM6", Code("ALD6")},
      {"PM65", Code("AD65")},
      {"Adobe", Code("FXTC")},
      {"Photo", Code("Mprn")},
      {"Adobe P", Code("PrMr")},
      {"Photoshp", Code("8BIM")},
      {"CorelDrw", Code("Cdrw")},
      {"Adobe Illustrator", Code("ART5")},
      {"", 0},
      {"Notepad", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NameToSignature(c.text), c.signature) << c.text;
}

// A number after the period that exceeds the threshold is split by ten: 52 gives minor 5 and fix
// 2. 10 stays whole as the fix at threshold 10, but splits into 1 and 0 at threshold 9.
TEST(ParseFileVersionTest, BothSplitThresholds) {
  struct Case {
    const char* text;
    int threshold;
    int major, minor, fix;
  } cases[] = {
      {"5.52", 10, 5, 5, 2},  {"5.5", 10, 5, 5, 0},   {"5.05", 10, 5, 0, 5},
      {"5.10", 10, 5, 0, 10}, {"5.10", 9, 5, 1, 0},   {"4", 10, 4, 0, 0},
      {"6.0.1", 10, 0, 1, 0}, {"5,1", 10, 5, 1, 0},   {"", 10, 0, 0, 0},
      {"5.x", 10, 5, 0, 0},   {"300.1", 10, 44, 1, 0},  // 300 kept in 8 bits
      {"5.2147483647999", 10, 5, 0xCC, 7},  // pinned to 2147483647, kept in 8 bits
  };
  for (const auto& c : cases) {
    // The record starts zeroed, so an expected 0 does not show that the parser wrote that field.
    HostVersionInfo info{};
    ParseFileVersion(c.text, static_cast<std::int32_t>(std::strlen(c.text)), c.threshold, &info);
    EXPECT_EQ(info.majorVersion, c.major) << c.text << " T=" << c.threshold;
    EXPECT_EQ(info.minorVersion, c.minor) << c.text << " T=" << c.threshold;
    EXPECT_EQ(info.fixVersion, c.fix) << c.text << " T=" << c.threshold;
  }
}

// The first argument masks the second: a flag counts only if its bit is set in both. Bit 0x1 wins
// over 0x2, and 3 means neither counted.
TEST(VersionFieldsTest, StageAndKind) {
  EXPECT_EQ(StageFromFlags(0x3F, 0x1), 0);
  EXPECT_EQ(StageFromFlags(0x3F, 0x3), 0);
  EXPECT_EQ(StageFromFlags(0x3F, 0x2), 2);
  EXPECT_EQ(StageFromFlags(0x2, 0x3), 2);  // debug flag outside the mask
  EXPECT_EQ(StageFromFlags(0x0, 0x3), 3);
  EXPECT_EQ(StageFromFlags(0x3F, 0x0), 3);

  EXPECT_EQ(KindFromFileOS(0x00040000), 10);
  EXPECT_EQ(KindFromFileOS(0x00000001), 11);
  // This value shares its high word with the first case yet gives 12, so testing the 0x00040000
  // bit alone would not do.
  EXPECT_EQ(KindFromFileOS(0x00040004), 12);
  EXPECT_EQ(KindFromFileOS(0), 12);
}

// 0x000904E4 has five hex digits without its leading zeros, so one added zero makes six, not
// eight.
TEST(StringPrefixTest, OneAddedZeroAtMost) {
  struct Case {
    std::uint32_t translation;
    const char* prefix;
  } cases[] = {
      {0x040904E4, "\\StringFileInfo\\040904e4\\"},
      {0x04090000, "\\StringFileInfo\\04090000\\"},
      {0x100904E4, "\\StringFileInfo\\100904e4\\"},
      {0xFFFF04B0, "\\StringFileInfo\\ffff04b0\\"},
      {0x000904E4, "\\StringFileInfo\\0904e4\\"},
  };
  for (const auto& c : cases) {
    char prefix[256];
    BuildStringPrefix(c.translation, prefix, sizeof prefix);
    EXPECT_STREQ(prefix, c.prefix);
  }
  // Eight bytes hold seven characters and the closing zero, so the prefix is cut but still
  // terminated.
  char tiny[8];
  BuildStringPrefix(0x040904E4, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "\\String");
}
