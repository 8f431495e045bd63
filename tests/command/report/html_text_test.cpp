// html_text_test.cpp - what a file name may hold, put into the page as text.
#include "command/report/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a file name may hold that is no text: each becomes one U+FFFD a
// byte or character, and markup its references.
TEST(EscapeHtml, KeepsTextAndReplacesWhatIsNone) {
  const std::string bad = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
      {"\xC3\xBC\xE6\x97\xA5\xF0\x9F\x8E\x9E \xC2\xA0",
       "\xC3\xBC\xE6\x97\xA5\xF0\x9F\x8E\x9E \xC2\xA0"},
      {std::string("a\0b\tc\x1B[31m\x7F", 11), "a" + bad + "b" + bad + "c" + bad + "[31m" + bad},
      {"\xC2\x80 \xC2\x85 \xC2\x96 \xC2\x9F", bad + " " + bad + " " + bad + " " + bad},
      {"\xC0\xBC", bad + bad},          // an overlong '<'
      {"\xED\xA0\x80", bad + bad + bad},  // a surrogate
      {"\xE6\x97", bad + bad},          // cut short
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

}  // namespace
