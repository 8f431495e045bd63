// look_arguments_test.cpp - --look, --cube-size and --keep on the command
// line: what they make, and a table of lines refused with the words that say
// why (what a look does not go with, sizes and words out of range).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/cli/parse_arguments.h"
#include "tests/command/cli/command_lines.h"

namespace {

// One Arguments and one error string serve every line here, so each check after a parse also shows
// that the new line's own values are what count.
TEST(LookArguments, LinesThatMakeACommand) {
  Arguments a;
  std::string error;
  ASSERT_TRUE(ParseLine(
      "apply a.png b.png --look shoot.cube --out-dir o --strength 60 --keep colour", &a, &error))
      << error;
  EXPECT_EQ(a.look, "shoot.cube");
  EXPECT_EQ(a.keep, Keep::kColour);
  EXPECT_EQ(a.strength, 60);
  // The same option in its --look=VALUE spelling, this time on a clip with a single -o output.
  ASSERT_TRUE(ParseLine("apply --look=l.cube clip.mp4 -o out.mp4", &a, &error)) << error;
  EXPECT_EQ(a.look, "l.cube");
  ASSERT_TRUE(
      ParseLine("match r.png --series a.png b.png --cube l.cube --cube-size 65", &a, &error))
      << error;
  EXPECT_EQ(a.cubeSize, 65);
  // The first line left keep at kColour in this same object, so kNothing here means a parse
  // without --keep goes back to the default.
  EXPECT_EQ(a.keep, Keep::kNothing);
  ASSERT_TRUE(ParseLine("match r.png a.png -o x.png --keep lightness", &a, &error)) << error;
  EXPECT_EQ(a.keep, Keep::kLightness);
  // --keep needs no --look and is accepted for a clip; only the acceptance is checked.
  ASSERT_TRUE(ParseLine("apply clip.mp4 -o out.mp4 --keep colour", &a, &error)) << error;
}

TEST(LookArguments, LinesRefusedWithTheirReason) {
  struct Case {
    const char* line;
    const char* said;
  };
  // Sizes 1 and 130 sit just outside the accepted 2 to 129, and 33.5 is in range but not whole.
  // Where the expected words are only "not '130'", the case holds the parser to quoting the
  // refused value back.
  const Case cases[] = {
      {"match r.png a.png -o x.png --look l.cube", "match does not take --look"},
      {"analyze a.png --keep lightness", "analyze does not take --keep"},
      {"apply a.png -o x.png --look l.cube --stats s", "--stats is for the module's Apply"},
      {"apply a.png -o x.png --look l.cube --mask m.png", "--mask selects what is counted"},
      {"apply a.png -o x.png --look l.cube --cube c.cube", "--look is a LUT already"},
      {"apply a.png -o x.png --look l.cube --all", "--all runs the module's Apply All"},
      {"apply a.png -o x.png --look l.cube --dialog", "--look does not take --dialog"},
      {"apply a.png --look l.cube", "apply needs either -o OUTPUT or --out-dir DIR"},
      {"apply a.png -o x.png --look a.cube --look b.cube", "--look given twice"},
      {"apply a.png --cube c.cube --cube-size 1", "--cube-size takes a whole number from 2 to 129"},
      {"apply a.png --cube c.cube --cube-size 130", "not '130'"},
      {"apply a.png --cube c.cube --cube-size 33.5", "not '33.5'"},
      {"apply a.png -o x.png --cube-size 33", "--cube-size sets the size of the LUT --cube FILE"},
      {"apply a.png -o x.png --keep tone", "--keep takes 'lightness' or 'colour', not 'tone'"},
  };
  for (const Case& c : cases) {
    Arguments a;
    std::string error;
    EXPECT_FALSE(ParseLine(c.line, &a, &error)) << c.line;
    // A substring search, so the message may say more than the words listed.
    EXPECT_NE(error.find(c.said), std::string::npos) << c.line << "\nsaid: " << error;
  }
}

}  // namespace
