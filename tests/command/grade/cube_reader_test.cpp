// cube_reader_test.cpp - what the .cube reader takes (sizes, domains, other
// tools' keywords, comments, line ends) and the one line it gives for each
// kind of malformed file, naming the line; the file's own checks (not a
// regular file, too large).
#include "command/grade/cube_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "command/grade/cube_lut.h"
#include "tests/command/fixtures.h"

namespace {

// The text goes over with its length, so a case may hold any bytes and needs no closing zero.
bool Parse(const std::string& text, CubeLut* lut, std::string* error) {
  return ParseCubeText(text.data(), text.size(), lut, error);
}

std::string Entries(int n, const char* entry = "0.5 0.5 0.5") {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(entry) + "\n";
  return text;
}

// One lut goes through every parse here, so each successful read must replace what the last one
// left, its domains included.
TEST(CubeReader, TakesOneDimensionalAndThreeDimensionalLuts) {
  CubeLut lut;
  std::string error;
  // A # inside the quotes belongs to the title, while one after an entry starts a comment. The
  // numbers cover a plus sign, an exponent and a missing leading zero.
  ASSERT_TRUE(Parse("# a comment\r\nTITLE \"a # look\"\r\nLUT_1D_SIZE 2\r\n\r\n"
                    "0 0.25 +0.5 # first\r\n1 1e0 .75\r\n",
                    &lut, &error))
      << error;
  EXPECT_EQ(lut.title, "a # look");
  EXPECT_EQ(lut.dimensions, 1u);
  EXPECT_EQ(lut.size, 2u);
  ASSERT_EQ(lut.values.size(), 6u);
  // Values lie three to an entry in file order, so index 2 is the first entry's blue and index 5
  // the second's.
  EXPECT_FLOAT_EQ(lut.values[2], 0.5f);
  EXPECT_FLOAT_EQ(lut.values[5], 0.75f);

  // Other tools' keywords before the entries are passed over; a range sets
  // all three planes' domains.
  ASSERT_TRUE(Parse("LUT_IN_VIDEO_RANGE\nLUT_3D_INPUT_RANGE -0.5 1.5\nLUT_3D_SIZE 2\n" +
                        Entries(8, "-0.5 1.5 0"),
                    &lut, &error))
      << error;
  EXPECT_EQ(lut.dimensions, 3u);
  // Size 2 counts entries along one edge: 2 * 2 * 2 entries of three values make 24.
  EXPECT_EQ(lut.values.size(), 24u);
  // Green and blue are looked at because a range applied to red alone would leave them at 0 and 1.
  EXPECT_DOUBLE_EQ(lut.domainMin[1], -0.5);
  EXPECT_DOUBLE_EQ(lut.domainMax[2], 1.5);

  // A value a hair past the domain's end, as another writer's rounding
  // leaves it, is taken as the end.
  ASSERT_TRUE(Parse("LUT_1D_SIZE 2\n0 0 -0.000001\n1.000001 1 1\n", &lut, &error)) << error;
  // Compared exactly, since the value must become the end itself. This also shows that the -0.5 to
  // 1.5 domain of the parse before is gone: under it, -0.000001 would have stood.
  EXPECT_EQ(lut.values[2], 0.0f);
  EXPECT_EQ(lut.values[3], 1.0f);

  // The command's own LUT reads back.
  LevelTables tables = IdentityTables();
  ASSERT_TRUE(Parse(CubeText(tables, "orvane"), &lut, &error)) << error;
  EXPECT_EQ(lut.size, 256u);
  ASSERT_TRUE(Parse(CubeText3D(tables, 5, "orvane"), &lut, &error)) << error;
  EXPECT_EQ(lut.values.size(), 5u * 5 * 5 * 3);
}

TEST(CubeReader, NamesTheLineAndTheFaultOfAMalformedFile) {
  struct Case {
    std::string text;
    // A piece the error must contain, not the whole of it.
    std::string said;
  };
  const Case cases[] = {
      {"", "no LUT_1D_SIZE or LUT_3D_SIZE line"},
      {"# only words\n", "no LUT_1D_SIZE or LUT_3D_SIZE line"},
      {"LUT_1D_SIZE 1\n", "line 1: LUT_1D_SIZE takes a whole number from 2 to 65536, not '1'"},
      {"LUT_3D_SIZE 130\n", "line 1: LUT_3D_SIZE takes a whole number from 2 to 129, not '130'"},
      {"LUT_3D_SIZE 4294967297\n", "line 1: LUT_3D_SIZE takes a whole number"},
      {"LUT_3D_SIZE\n", "line 1: LUT_3D_SIZE takes a whole number from 2 to 129"},
      {"LUT_1D_SIZE -2\n", "not '-2'"},
      {"LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n", "line 2: a second size: LUT_3D_SIZE after LUT_1D_SIZE 2"},
      {"DOMAIN_MIN 0 0\nLUT_1D_SIZE 2\n", "line 1: DOMAIN_MIN takes three numbers"},
      {"DOMAIN_MAX 1 x 1\n", "line 1: DOMAIN_MAX: 'x' is not a number"},
      {"LUT_1D_SIZE 2\nDOMAIN_MAX 1 0 1\n" + Entries(2, "0 0 0"),
       "line 3: the domain of the green plane is empty"},
      {"0 0 0\nLUT_1D_SIZE 2\n", "line 1: an entry before LUT_1D_SIZE or LUT_3D_SIZE"},
      {"LUT_1D_SIZE 2\n0 0\n", "line 2: an entry takes three numbers (red, green, blue), not 2"},
      {"LUT_1D_SIZE 2\n0 0 0 0\n", "not 4"},
      {"LUT_1D_SIZE 2\n0 0,5 0\n", "line 2: '0,5' is not a number"},
      {"LUT_1D_SIZE 2\n0 nan 0\n", "line 2: 'nan' is not a finite number"},
      {"LUT_1D_SIZE 2\nNaN 0 0\n", "line 2: 'NaN' is not a finite number"},
      {"LUT_1D_SIZE 2\n0 0 inf\n", "line 2: 'inf' is not a finite number"},
      {"LUT_1D_SIZE 2\n0 0 1e999\n", "line 2: '1e999' is not a number"},
      {"DOMAIN_MAX 1 1e300 1\n", "line 1: DOMAIN_MAX: '1e300' is out of range"},
      {"DOMAIN_MIN -1e7 0 0\nDOMAIN_MAX 1e7 1 1\nLUT_1D_SIZE 2\n", "'-1e7' is out of range"},
      {"LUT_1D_SIZE 2\n0 0 0\n0 1.5 0\n", "line 3: 1.5 is outside the green plane's domain, 0 to 1"},
      {"LUT_1D_SIZE 2\n-0.01 0 0\n", "line 2: -0.01 is outside the red plane's domain"},
      {"LUT_1D_SIZE 2\n" + Entries(3), "line 4: more entries than LUT_1D_SIZE 2 holds (2)"},
      {"LUT_3D_SIZE 2\n" + Entries(7), "the file ends after 7 entries, and LUT_3D_SIZE 2 needs 8"},
      {"LUT_1D_SIZE 2\n0 0 0\nTITLE \"late\"\n0 0 0\n", "line 3: TITLE after the entries began"},
      {"LUT_1D_SIZE 2\n0 0 0\n\x01\x02 0 0\n", "line 3: '?" "?' is not a number"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so a message left by an earlier one cannot satisfy the search.
    CubeLut lut;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &lut, &error)) << c.text;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.text << "\nsaid: " << error;
    // The message stays on one line even when it quotes the file's text.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Adds nothing but a suite name, which the fixture puts into the folder's name.
class CubeFile : public InScratchFolder {};

TEST_F(CubeFile, ReadsARegularFileAndRefusesOthers) {
  const std::string good = P("look.cube");
  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the read.
  std::ofstream(good) << CubeText(IdentityTables(), "orvane");
  CubeLut lut;
  std::string error;
  ASSERT_TRUE(ReadCubeFile(good, &lut, &error)) << error;
  EXPECT_EQ(lut.values.size(), 256u * 3);

  std::ofstream(P("bad.cube")) << "LUT_1D_SIZE 2\n0 0 0\n";
  EXPECT_FALSE(ReadCubeFile(P("bad.cube"), &lut, &error));
  // A parse error from a file gains the file's path in front, and a count of one takes the
  // singular.
  EXPECT_NE(error.find("the look " + P("bad.cube") + ": the file ends after 1 entry"),
            std::string::npos)
      << error;

  EXPECT_FALSE(ReadCubeFile(P("missing.cube"), &lut, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  // A FIFO is refused at once, never waited on.
  ASSERT_EQ(mkfifo(P("fifo.cube").c_str(), 0600), 0);
  // Nothing opens the other end, so a plain blocking open for reading would hang the test here.
  EXPECT_FALSE(ReadCubeFile(P("fifo.cube"), &lut, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  // Too large is said from the size, before a byte is read.
  const std::string huge = P("huge.cube");
  int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Extending by ftruncate gives the file its size without writing data. One byte over the limit
  // is the smallest size that must be refused.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMostCubeFileBytes) + 1), 0);
  close(fd);
  EXPECT_FALSE(ReadCubeFile(huge, &lut, &error));
  EXPECT_NE(error.find("larger than any .cube LUT this reads"), std::string::npos) << error;
}

}  // namespace
