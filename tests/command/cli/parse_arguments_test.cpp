// parse_arguments_test.cpp - the command line as users type it: a table of lines
// that make a command and what they make, and a table of lines refused with
// the words that say why.
#include "command/cli/image_list.h"
#include "command/cli/parse_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command/cli/command_lines.h"

namespace {

// All lines parse into the same Arguments, one after another. A check for a default therefore also
// proves that a value set by an earlier line does not linger, which makes the order of the lines
// part of the test.
TEST(Arguments, LinesThatMakeACommand) {
  Arguments a;
  std::string error;
  ASSERT_TRUE(
      Parse(Words("apply a.png b.png --out-dir=out --mask m.png --all --jobs 3"), &a, &error))
      << error;
  // The line mixes both ways of giving a value, --out-dir=out and --mask m.png, with --all, which
  // takes none.
  EXPECT_EQ(a.command, Command::kApply);
  EXPECT_EQ(a.images, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(a.outDir, "out");
  EXPECT_EQ(a.mask, "m.png");
  EXPECT_TRUE(a.applyAll);
  EXPECT_EQ(a.jobs, 3);

  // Options before the command, a value that starts with a dash, and "--".
  ASSERT_TRUE(
      Parse({"orvane", "-o", "-out.png", "match", "--", "--ref.png", "-img.png"}, &a, &error))
      << error;
  // -o takes the next word whatever it starts with, so -out.png is its value and match is still
  // found as the command after it.
  EXPECT_EQ(a.command, Command::kMatch);
  EXPECT_EQ(a.output, "-out.png");
  // For match the reference is simply the first entry of images, with the images to change after
  // it.
  EXPECT_EQ(a.images, (std::vector<std::string>{"--ref.png", "-img.png"}));

  ASSERT_TRUE(Parse(Words("apply --from - --out-dir o --skip-existing --stats s.bin"), &a, &error))
      << error;
  // A lone dash is kept as the value of --from, not taken for an option. The line names no image
  // of its own, so --from alone meets the need for one.
  EXPECT_EQ(a.from, "-");
  EXPECT_TRUE(a.skipExisting);
  EXPECT_EQ(a.stats, "s.bin");

  ASSERT_TRUE(Parse(Words("apply a.png -o b.png --strength 40%"), &a, &error)) << error;
  // A trailing percent sign is allowed: 40% is stored as the number 40.
  EXPECT_EQ(a.strength, 40);
  EXPECT_FALSE(a.series);
  // A LUT alone needs no image output; a series may write one.
  ASSERT_TRUE(Parse(Words("match r.png a.png --cube look.cube --strength=0"), &a, &error)) << error;
  EXPECT_EQ(a.cube, "look.cube");
  // 0 is the lowest strength accepted and must be told apart from a strength not given, which is
  // 100.
  EXPECT_EQ(a.strength, 0);
  ASSERT_TRUE(Parse(Words("apply --series a.png b.png --out-dir o --cube l.cube"), &a, &error))
      << error;
  EXPECT_TRUE(a.series);
  ASSERT_TRUE(Parse(Words("apply a.png -o b.png"), &a, &error));
  // The same object held strength 0 a few lines up, so 100 here is the default being set anew.
  EXPECT_EQ(a.strength, 100);
  EXPECT_FALSE(a.rawValues);
  // Four of the five sub-commands take --raw-values; the fifth, about, refuses it in the table of
  // the next test.
  for (const char* line : {"analyze a.png --raw-values", "apply a.png -o b.png --raw-values",
                           "match r.png a.png -o b.png --raw-values",
                           "histogram a.png -o p.png --raw-values"}) {
    ASSERT_TRUE(Parse(Words(line), &a, &error)) << line << ": " << error;
    EXPECT_TRUE(a.rawValues) << line;
  }
  // The clip's extension is in capitals and the output has another container, and neither is a
  // reason to refuse the line.
  ASSERT_TRUE(Parse(Words("match r.jpg clip.MOV -o graded.mkv --strength 70"), &a, &error))
      << error;
  // 0 means that no quality was asked for. It cannot be confused with a request, since --quality 0
  // is refused and the range starts at 1.
  EXPECT_EQ(a.quality, 0);
  EXPECT_FALSE(a.lossless);
  ASSERT_TRUE(Parse(Words("apply a.png -o b.webp --quality=1"), &a, &error)) << error;
  // 1 and, below, 100 are the two ends of the accepted range; 0 and 101 are among the refused
  // lines.
  EXPECT_EQ(a.quality, 1);
  ASSERT_TRUE(Parse(Words("match r.png a.png b.png --out-dir o --quality 100"), &a, &error))
      << error;
  EXPECT_EQ(a.quality, 100);
  ASSERT_TRUE(Parse(Words("apply a.png -o b.avif --lossless"), &a, &error)) << error;
  EXPECT_TRUE(a.lossless);

  // Results named after their images: beside them, or under --out-dir.
  ASSERT_TRUE(Parse(Words("apply a.png b.png --suffix graded"), &a, &error)) << error;
  // --suffix without -o or --out-dir is enough to say where results go, so the line is not refused
  // for lacking an output.
  EXPECT_EQ(a.suffix, "graded");
  EXPECT_FALSE(a.keepFolders);
  ASSERT_TRUE(Parse(Words("match r.png --from l --out-dir o --keep-folders --suffix=v2"), &a,
                    &error))
      << error;
  EXPECT_TRUE(a.keepFolders);
  EXPECT_EQ(a.suffix, "v2");
  ASSERT_TRUE(Parse(Words("apply --series a.png b.png --suffix s --cube l.cube"), &a, &error))
      << error;

  // --version needs no command and puts up with --plugin, while the refused lines show that it
  // does not take --mask.
  ASSERT_TRUE(Parse(Words("--version --plugin x.8bf"), &a, &error)) << error;
  EXPECT_TRUE(a.version);
  // Without --help this line would be refused for having neither image nor output, so asking for
  // help has to come before those checks.
  ASSERT_TRUE(Parse(Words("apply --help"), &a, &error));
  EXPECT_TRUE(a.help);
}

// Each entry pairs a line with words its error must contain. Some lines break a rule in one
// spelling and again in another, such as -o followed by --output=, because the message names the
// spelling that was typed last.
TEST(Arguments, LinesRefusedWithTheReason) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "no command given"},
      {"transmogrify a.png", "unknown command 'transmogrify'"},
      {"apply a.png -o b.png --bogus", "unknown option '--bogus'"},
      {"analyze a.png -o x.png", "analyze does not take -o"},
      {"histogram a.png -o p.png --mask m.png", "histogram does not take --mask"},
      {"histogram a.png -o p.png --plugin p.8bf", "histogram does not take --plugin"},
      {"about --all", "about does not take --all"},
      {"about --raw-values", "about does not take --raw-values"},
      {"analyze a.png --jobs 2", "analyze does not take --jobs"},
      {"apply a.png -o b.png -o c.png", "-o given twice"},
      {"apply a.png -o b.png --output=c.png", "--output given twice"},
      {"apply a.png --mask m --mask n -o b", "--mask given twice"},
      {"apply a.png -o", "-o needs a value"},
      {"apply a.png --output= ", "--output needs a value"},
      {"apply a.png", "needs either -o OUTPUT or --out-dir DIR"},
      {"apply a.png -o x --out-dir d", "needs either -o OUTPUT or --out-dir DIR"},
      {"apply a.png b.png -o x.png", "with several images needs --out-dir"},
      {"apply --from list -o x.png", "with several images needs --out-dir"},
      {"apply --out-dir d", "apply needs at least one image"},
      {"match r.png -o x", "match needs an image after the reference"},
      {"analyze a.png b.png", "analyze takes one image"},
      {"apply a.png -o b --jobs 0", "--jobs takes a whole number"},
      {"apply a.png -o b --jobs x", "--jobs takes a whole number"},
      {"--version --mask m", "--version does not take --mask"},
      {"apply a.png -o b --all=1", "unknown option '--all=1'"},
      {"apply a.png -o b --strength 101", "--strength takes a whole number from 0 to 100"},
      {"apply a.png -o b --strength -1", "--strength takes a whole number from 0 to 100"},
      {"apply a.png -o b --strength abc", "not 'abc'"},
      {"apply a.png -o b --strength 12.5", "--strength takes a whole number"},
      {"analyze a.png --strength 50", "analyze does not take --strength"},
      {"histogram a.png -o p.png --series", "histogram does not take --series"},
      {"apply a.png b.png --out-dir o --cube l.cube", "--cube with several images needs --series"},
      {"apply a.png -o x --out-dir d --cube l", "(or none of them, for the LUT alone)"},
      {"apply a.png", "or --suffix S for results beside the images"},
      {"apply a.png -o b.png --suffix s", "--suffix names each result after its image"},
      {"apply a.png --suffix a/b", "--suffix takes no '/'"},
      {"apply a.png --out-dir o --suffix /", "--suffix takes no '/'"},
      {"apply a.png --suffix=", "--suffix needs a value"},
      {"apply a.png --suffix x --suffix y", "--suffix given twice"},
      {"apply a.png --suffix x --keep-folders", "--keep-folders keeps the images' folders under --out-dir"},
      {"apply a.png -o b.png --keep-folders", "--keep-folders keeps the images' folders under --out-dir"},
      {"analyze a.png --suffix x", "analyze does not take --suffix"},
      {"histogram a.png -o p.png --keep-folders", "histogram does not take --keep-folders"},
      {"apply clip.avi --suffix s", "not as clip-s.avi"},
      {"apply --series a.png b.png --out-dir o --dialog", "--series does not take --dialog"},
      {"apply a.png -o b --cube x --cube y", "--cube given twice"},
      {"apply a.png -o b.png --cube photo.jpg", "give FILE the extension .cube (photo.jpg has"},
      {"apply a.png -o b.png --cube look", "give FILE the extension .cube"},
      {"apply clip.mp4 other.mp4 --out-dir o", "a clip is graded on its own"},
      {"apply a.png clip.mov --out-dir o", "a clip is graded on its own"},
      {"apply clip.mp4 -o out.png", "a clip is written as .mp4, .m4v, .mov, .mkv, .webm, not as"},
      {"apply clip.avi --out-dir o", "not as clip.avi"},
      {"apply clip.mp4 -o o.mp4 --mask m.png", "--mask is for images"},
      {"match clip.mp4 a.png -o o.png", "reference, not a clip"},
      {"apply a.png -o -", "-o - would be standard output, and images are only written to files; "
                           "name a file (./-.png for one called -.png"},
      {"apply a.png -o b.jpg --quality 0", "--quality takes a whole number from 1 to 100, not '0'"},
      {"apply a.png -o b.jpg --quality 101", "--quality takes a whole number from 1 to 100"},
      {"apply a.png -o b.jpg --quality -5", "--quality takes a whole number from 1 to 100"},
      {"apply a.png -o b.jpg --quality 9.5", "not '9.5'"},
      {"apply a.png -o b.jpg --quality 0090", "--quality takes a whole number from 1 to 100"},
      {"apply a.png -o b.jpg --quality=", "--quality needs a value"},
      {"apply a.png -o b.jpg --quality 80 --quality 90", "--quality given twice"},
      {"apply a.png -o b.webp --quality 80 --lossless", "--quality and --lossless exclude each"},
      {"analyze a.png --quality 80", "analyze does not take --quality"},
      {"histogram a.png -o p.jpg --lossless", "histogram does not take --lossless"},
      {"apply clip.mp4 -o o.mp4 --quality 80", "a clip does not take --quality"},
      {"apply clip.mp4 -o o.mp4 --lossless", "a clip does not take --lossless"},
      {"histogram a.png -o -", "-o - would be standard output; name a file (./-.png"},
  };
  // Each line starts from a fresh Arguments and an empty error, so a message cannot be left over
  // from the line before.
  for (const auto& [line, says] : refused) {
    Arguments a;
    std::string error;
    EXPECT_FALSE(Parse(Words(line), &a, &error)) << line;
    EXPECT_NE(error.find(says), std::string::npos) << line << ": said '" << error << "'";
  }
}

// Only line ends split the list: the carriage return of a Windows line end is dropped, a blank
// line gives no entry, a space inside a name stays, and the last line counts without a newline.
TEST(Arguments, ImageListsOneALine) {
  EXPECT_EQ(SplitImageList("a.png\r\n\nb c.png\nlast"),
            (std::vector<std::string>{"a.png", "b c.png", "last"}));
  EXPECT_TRUE(SplitImageList("\n\n").empty());
  // The byte order mark is dropped from the first name, and lines of only spaces, tabs or a
  // carriage return give nothing, yet the leading space of " spaced .png" is part of the name. The
  // literal is split after \xBF because the f of "first" is a hex digit and would be read into the
  // escape.
  EXPECT_EQ(SplitImageList("\xEF\xBB\xBF" "first.png\n \t\n  \r\n spaced .png\n"),
            (std::vector<std::string>{"first.png", " spaced .png"}));
}

}  // namespace

// --help is written by hand beside the table the parser walks; this holds
// the two together, so an option added to one is not missing from the other.
namespace {

// Indexed by the numeric value of a Command, so the order must follow the enumerators; the empty
// first entry fills index 0, which no sub-command tested here uses.
const char* kNames[] = {"", "analyze", "apply", "match", "histogram", "about"};

// Blank lines stay as empty strings, which the search for the end of the options section relies
// on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The option words of a stretch of text: "--name" and "-x", as written.
std::set<std::string> OptionWords(const std::string& text) {
  std::set<std::string> words;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A dash counts only at the start of the text or after a space, bracket, bar or comma, so the
    // hyphen inside a word such as "sub-command" starts nothing.
    bool starts = text[i] == '-' && (i == 0 || std::strchr(" [(|,", text[i - 1]) != nullptr);
    if (!starts) continue;
    std::size_t end = i + 1;
    // Letters, digits and dashes belong to the word and anything else ends it: "[--out-dir DIR]"
    // gives "--out-dir". The cast is needed because isalnum is undefined for negative char values.
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '-')) {
      ++end;
    }
    // A dash with nothing after it that belongs to a word, as in " - ", is not an option.
    if (end > i + 1) words.insert(text.substr(i, end - i));
    // The loop's own step then passes the character that ended the word, but the next round still
    // sees it as text[i - 1]. That is how "-o|--output" gives both spellings.
    i = end;
  }
  return words;
}

}  // namespace

// Collects the spellings from the options section of kUsage and from ListOptions, then compares
// the two sets, so a surplus on either side fails.
TEST(Usage, ShowsEveryOptionOfTheTableAndNoOther) {
  std::vector<std::string> lines = Lines(kUsage);
  // The options section: from "options:" to the first blank line; an entry
  // is a line that starts with its spellings.
  std::map<std::string, std::string> entries;  // long name -> its line
  std::set<std::string> listed;
  bool inOptions = false;
  for (const std::string& line : lines) {
    if (line == "options:") {
      inOptions = true;
      continue;
    }
    // Only a blank line after the heading ends the section; those before it are passed over.
    if (inOptions && line.empty()) break;
    // Two spaces and then a dash mark an entry. A continuation line indented further has a space
    // in the third place and is skipped.
    if (inOptions && line.compare(0, 3, "  -") == 0) {
      // The head runs from column 2 to the next double space, so options mentioned in the
      // description are not counted. With no double space, find gives npos and substr simply takes
      // the rest of the line.
      std::string head = line.substr(2, line.find("  ", 2) - 2);
      for (const std::string& w : OptionWords(head)) {
        listed.insert(w);
        // Keyed by the long name alone, but the value is the whole head, so the short spelling can
        // be checked in front of it below.
        if (w.compare(0, 2, "--") == 0) entries[w] = head;
      }
    }
  }
  // These are put in by hand, so --help has to list them whether or not ListOptions names them.
  std::set<std::string> table{"--help", "--version", "--"};
  for (const OptionSpelling& o : ListOptions()) {
    table.insert(o.name);
    // Stops the test here because entries[o.name] below would otherwise quietly create an empty
    // entry.
    ASSERT_TRUE(entries.count(o.name)) << o.name << " is missing from the options of --help";
    if (!o.shortName.empty()) {
      table.insert(o.shortName);
      // The 2 covers the comma and space: for "-o" the first four characters must be "-o, ".
      EXPECT_EQ(entries[o.name].compare(0, o.shortName.size() + 2, o.shortName + ", "), 0)
          << o.name << " should be shown as '" << o.shortName << ", " << o.name << "'";
    }
  }
  listed.insert("--");  // spelled as itself, which OptionWords drops
  EXPECT_EQ(listed, table);
}

// Checks the synopsis of each sub-command against the commands listed for each option, in both
// directions: nothing shown that is not taken, and nothing taken that is not shown, save for the
// options common to the sub-commands that run the module.
TEST(Usage, EachSubCommandShowsTheOptionsItTakes) {
  std::vector<std::string> lines = Lines(kUsage);
  std::vector<OptionSpelling> options = ListOptions();
  auto takes = [](const OptionSpelling& o, Command c) {
    return std::find(o.commands.begin(), o.commands.end(), c) != o.commands.end();
  };
  for (Command c : {Command::kAnalyze, Command::kApply, Command::kMatch, Command::kHistogram,
                    Command::kAbout}) {
    std::string name = kNames[static_cast<int>(c)];
    // Its synopsis: the line "  orvane NAME ..." and those indented under it
    // up to its one-line description.
    std::string synopsis;
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // 9 is the length of "  orvane " with its spaces, so for "match" the first 14 characters are
      // compared. The first line that fits is used.
      if (lines[i].compare(0, 9 + name.size(), "  orvane " + name) != 0) continue;
      found = true;
      synopsis = lines[i].substr(9 + name.size());
      // A continuation line has at least 15 leading spaces; the first line indented less ends the
      // synopsis.
      for (std::size_t k = i + 1; k < lines.size() && lines[k].compare(0, 15, std::string(15, ' ')) == 0;
           ++k) {
        // Joined without a newline, yet an option that opens the line is still found, because the
        // indentation puts a space before it.
        synopsis += lines[k];
      }
      break;
    }
    ASSERT_TRUE(found) << name << " has no synopsis in --help";
    std::set<std::string> shown = OptionWords(synopsis);
    for (const OptionSpelling& o : options) {
      // Either spelling will do, so a synopsis may show just the short one.
      bool inSynopsis = shown.count(o.name) || (!o.shortName.empty() && shown.count(o.shortName));
      // An option every sub-command that runs the module takes (--plugin,
      // --host) is said once, in the options section.
      bool everywhere = takes(o, Command::kAnalyze) && takes(o, Command::kApply) &&
                        takes(o, Command::kMatch) && takes(o, Command::kAbout);
      if (inSynopsis) EXPECT_TRUE(takes(o, c)) << name << " shows " << o.name << ", not taken";
      // An option common to the four sub-commands may be left out of a synopsis, but one that is
      // shown still has to pass the check above.
      if (takes(o, c) && !everywhere) {
        EXPECT_TRUE(inSynopsis) << name << " takes " << o.name << ", not shown in its synopsis";
      }
      // Striking out each known option leaves in shown only words that ListOptions does not name.
      shown.erase(o.name);
      shown.erase(o.shortName);
    }
    // The message is built only when the check fails, and then shown has a first element to read.
    EXPECT_TRUE(shown.empty()) << name << " shows an option the table has none of: "
                               << *shown.begin();
  }
}
