// The text routines of host identification, against worked cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostid/text_routines.h"

namespace {

PString P(const std::string& text) {
  PString s;
  PStrClear(s);
  PStrAppendRange(s, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                  static_cast<std::int32_t>(text.size()));
  return s;
}

std::string Text(const PString& s) {
  EXPECT_EQ(s[static_cast<std::size_t>(s[0]) + 1], 0) << "no zero after the text";
  return std::string(reinterpret_cast<const char*>(s.data() + 1), s[0]);
}

const std::uint8_t* U(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

}  // namespace

TEST(PStringTest, AppendRangeKeeps254CharactersAndAZero) {
  PString s = P("ab");
  PStrAppendRange(s, U("xcdey"), 1, 3);
  EXPECT_EQ(Text(s), "abcde");

  std::string long300(300, 'q');
  PString full = P(long300);
  EXPECT_EQ(full[0], 254);
  EXPECT_EQ(full[255], 0);
  PStrAppendRange(full, U("more"), 0, 4);
  EXPECT_EQ(full[0], 254);

  PStrClear(s);
  EXPECT_EQ(Text(s), "");
}

TEST(PStringTest, SplitAtLastPoint) {
  struct Case {
    const char* text;
    const char* head;
    const char* tail;
  } cases[] = {
      {"5.52", "5", "52"}, {"6.0.1", "6.0", "1"}, {"1,2", "1", "2"},
      {"4", "4", ""},      {"7.", "7", ""},       {".9", "", "9"},
  };
  for (const Case& c : cases) {
    PString head = P(c.text);
    PString tail = P("");
    SplitAtLastPoint(head, tail);
    EXPECT_EQ(Text(head), c.head) << c.text;
    EXPECT_EQ(Text(tail), c.tail) << c.text;
  }
}

TEST(ParseIntegerTest, Cases) {
  struct Case {
    const char* text;
    int result;
    std::int32_t value;  // 99 = untouched
    const char* after;   // s after the call
  } cases[] = {
      {"52", 1, 52, "52"},
      {"  7", 1, 7, "7"},
      {"-12", 2, -12, "12"},
      {"- 3", 2, -3, "3"},
      {"-", 2, 0, ""},            // a lone minus gives 0
      {"12  ", 1, 12, "12"},
      {"1 2", 0, 99, "1"},        // a character after the blank that ended it
      {"6.0", 0, 99, "6"},        // a bad character: value untouched, s cut
      {"x1", 0, 99, "x1"},        // no digit, no minus: s untouched
      {"", 0, 99, ""},
      {"05", 1, 5, "05"},
      {"123456789", 1, 123456789, "123456789"},
      {"1234567890", 1, 2147483647, "1234567890"},
      {"-99999999999", 2, -2147483647, "99999999999"},
  };
  for (const Case& c : cases) {
    PString s = P(c.text);
    std::int32_t value = 99;
    EXPECT_EQ(ParseInteger(s, value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(Text(s), c.after) << c.text;
  }
}

TEST(CStringTest, LengthAppendCopyLower) {
  EXPECT_EQ(CStrLength("abc", 100), 3);
  EXPECT_EQ(CStrLength("abcdef", 4), 4);  // never reads past the limit
  EXPECT_EQ(CStrLength(nullptr, 4), 0);

  char small[8] = "ab";
  EXPECT_EQ(CStrAppend(small, "cdefghijk", sizeof small), 7);
  EXPECT_STREQ(small, "abcdefg");
  EXPECT_EQ(CStrAppend(small, "z", sizeof small), 7);

  char dst[4] = "xyz";
  CopyBytes(dst, "ab", 2);
  EXPECT_STREQ(dst, "abz");
  CopyBytes(nullptr, "ab", 2);
  CopyBytes(dst, nullptr, 2);
  EXPECT_STREQ(dst, "abz");

  EXPECT_EQ(ToLowerAscii('A'), 'a');
  EXPECT_EQ(ToLowerAscii('Z'), 'z');
  EXPECT_EQ(ToLowerAscii('a'), 'a');
  EXPECT_EQ(ToLowerAscii('@'), '@');
  EXPECT_EQ(ToLowerAscii('['), '[');
  EXPECT_EQ(ToLowerAscii(0xC4), 0xC4);  // no folding above 127
}

TEST(FindTextTest, ShortLimitMatchesWholeTextOrLeadingPart) {
  struct Case {
    const char* text;
    const char* pattern;
    bool fold;
    int result;
  } cases[] = {
      {"Adobe Premiere", "Adobe Premiere", true, 0},
      {"adobe PREMIERE", "Adobe Premiere", true, 0},
      {"adobe premiere", "Adobe Premiere", false, -1},
      {"Adobe", "Adobe Premiere", true, 0},  // leading part reaching the end
      {"Adobe Premiere Pro", "Adobe Premiere", true, -1},
      {"xPM5", "PM5", true, 1},
      {"PPM5", "PM5", true, -1},  // the breaking character is not compared again
      {"", "PM5", true, -1},
      {"Photoshp", "PhotoPnt", true, 7},  // an open run at the end: not position 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(U(c.text), c.pattern, c.fold, 255), c.result)
        << c.text << " / " << c.pattern;
  }
}

TEST(FindTextTest, LongLimitSearchesPastZerosForTheWholePatternAndAZero) {
  // "Name" first stands without its zero, then complete.
  const std::uint8_t block[] = "\0\0xxNames\0yy\0NAME\0Name\0";
  std::string padded(300, '\0');
  std::memcpy(&padded[0], block, sizeof block);
  EXPECT_EQ(FindText(U(padded.data()), "Name", true, 299), 13);
  EXPECT_EQ(FindText(U(padded.data()), "Name", false, 299), 18);
  EXPECT_EQ(FindText(U(padded.data()), "Nope", true, 299), -1);
  // With a limit of 255 or less the first zero ends the text.
  EXPECT_EQ(FindText(U(padded.data()), "Name", true, 255), -1);
}

TEST(FindTextTest, NeverReadsPastTheLimit) {
  // Exactly sized heap copies let the address sanitizer see any read past
  // the end; the pattern stands at the very end, with and without its zero.
  for (const char* tail : {"FileVersion", "FileVers"}) {
    std::string body(400, 'x');
    body += tail;
    auto* bytes = new std::uint8_t[body.size()];
    std::memcpy(bytes, body.data(), body.size());
    const auto last = static_cast<std::int32_t>(body.size() - 1);
    EXPECT_EQ(FindText(bytes, "FileVersion", true, last), -1) << tail;
    delete[] bytes;
  }
}
