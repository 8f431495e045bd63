// cube_reader.cpp - the .cube text walked line by line, every value parsed
// with from_chars (no locale turns a decimal point into a comma), and the
// file read whole after fstat says it is a regular file of a sane size.
#include "command/grade/cube_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Parses .cube text into a CubeLut and refuses it at the first fault. ReadCubeFile checks and
// loads the file, then hands its bytes to ParseCubeText, which splits each line into tokens and
// sends it to Keyword or Entry. Both work on one Walk, which carries the record being filled and
// the entry count its size line promised. Order matters: the size must come before the entries,
// and no keyword may follow the first entry, so the domain is settled by the time values are
// checked against it. The helpers return a fault without its place; ParseCubeText adds the line
// number and ReadCubeFile the path.
const char* const kPlaneNames[3] = {"red", "green", "blue"};

// A token as it may be shown in a message: short, and printable.
std::string Shown(const std::string& token) {
  // Each byte outside printable ASCII becomes one '?', so a file's control characters never reach
  // the terminal and a multi-byte character shows as several marks.
  std::string shown;
  for (char c : token.substr(0, 24)) {
    shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return token.size() > 24 ? shown + "..." : shown;
}

// Runs of spaces and tabs count as one separator, so a blank line gives an empty list, which the
// caller skips.
std::vector<std::string> Tokens(const char* from, const char* to) {
  std::vector<std::string> tokens;
  const char* at = from;
  while (at < to) {
    while (at < to && (*at == ' ' || *at == '\t')) ++at;
    const char* start = at;
    while (at < to && *at != ' ' && *at != '\t') ++at;
    if (at > start) tokens.emplace_back(start, at);
  }
  return tokens;
}

// One finite number; false with the fault (without the line).
bool Number(const std::string& token, double* value, std::string* fault) {
  const char* begin = token.data();
  const char* end = token.data() + token.size();
  // from_chars takes a leading minus but not a plus, so the plus is stepped over here.
  if (begin < end && *begin == '+') ++begin;
  auto [last, problem] = std::from_chars(begin, end, *value);
  // Requiring last to reach the end refuses a number with something stuck to it, such as 0.5x. A
  // value too large for a double, such as 1e999, also fails here, by its error code.
  if (problem != std::errc() || last != end || begin == end) {
    *fault = "'" + Shown(token) + "' is not a number";
    return false;
  }
  // from_chars reads "nan" and "inf" without an error, so they need a check of their own.
  // ParseCubeText looks for the word "finite" in this message to tell them from keywords, so the
  // two must change together.
  if (!std::isfinite(*value)) {
    *fault = "'" + Shown(token) + "' is not a finite number";
    return false;
  }
  // Far past any LUT's range, and past what a float holds further on.
  if (std::fabs(*value) > kMostCubeMagnitude) {
    *fault = "'" + Shown(token) + "' is out of range (a .cube value lies within -1000000 to " +
             "1000000)";
    return false;
  }
  return true;
}

bool WholeNumber(const std::string& token, std::uint32_t least, std::uint32_t most,
                 std::uint32_t* value) {
  // Nine digits come to at most 999999999, which fits in 32 bits, so the sum below cannot
  // overflow.
  if (token.empty() || token.size() > 9) return false;
  std::uint32_t n = 0;
  for (char c : token) {
    // Signs, points and exponents are all refused: "33.0" is no size.
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  *value = n;
  return n >= least && n <= most;
}

// What must be remembered from one line to the next. The record belongs to the caller; expected
// stays 0 until a size line is accepted, and sizeKeyword is kept for later messages.
struct Walk {
  CubeLut* lut;
  std::uint64_t expected = 0;  // entries the size asks for
  bool domainSet = false;
  std::string sizeKeyword;  // "LUT_1D_SIZE 33", as it stands
};

// A keyword line before the entries. "" when it is sound.
std::string Keyword(Walk* w, const std::vector<std::string>& t, const char* from, const char* to) {
  CubeLut* lut = w->lut;
  const std::string& key = t[0];
  if (key == "TITLE") {
    std::string rest(from, to);
    // The title runs from the first quote to the last, so quotes inside it are kept. Without a
    // pair of quotes it is everything after the word TITLE, the space before it included.
    std::size_t open = rest.find('"');
    std::size_t close = rest.rfind('"');
    lut->title = open != std::string::npos && close > open
                     ? rest.substr(open + 1, close - open - 1)
                     : rest.substr(rest.find("TITLE") + 5);
    return "";
  }
  if (key == "LUT_1D_SIZE" || key == "LUT_3D_SIZE") {
    const bool is3D = key == "LUT_3D_SIZE";
    const std::uint32_t most = is3D ? kMostCube3DSize : kMostCube1DSize;
    // dimensions is 0 only until a size is accepted, so this refuses a repeated size as well as a
    // 1D and a 3D size in one file.
    if (lut->dimensions != 0) return "a second size: " + key + " after " + w->sizeKeyword;
    std::uint32_t size = 0;
    if (t.size() != 2 || !WholeNumber(t[1], 2, most, &size)) {
      return key + " takes a whole number from 2 to " + std::to_string(most) +
             (t.size() >= 2 ? ", not '" + Shown(t[1]) + "'" : "");
    }
    lut->dimensions = is3D ? 3 : 1;
    lut->size = size;
    // A 33-point 3D LUT expects 33 * 33 * 33 = 35937 entries, a 1D one of the same size just 33.
    w->expected = is3D ? static_cast<std::uint64_t>(size) * size * size : size;
    w->sizeKeyword = key + " " + std::to_string(size);
    return "";
  }
  if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
    if (t.size() != 4) return key + " takes three numbers, one a plane";
    // Whether minimum lies below maximum is not checked here, since the two lines may come in
    // either order; CheckDomain does it at the first entry.
    std::array<double, 3>& into = key == "DOMAIN_MIN" ? lut->domainMin : lut->domainMax;
    for (int p = 0; p < 3; ++p) {
      std::string fault;
      if (!Number(t[1 + p], &into[p], &fault)) return key + ": " + fault;
    }
    return "";
  }
  if (key == "LUT_1D_INPUT_RANGE" || key == "LUT_3D_INPUT_RANGE") {
    if (t.size() != 3) return key + " takes two numbers, its minimum and maximum";
    double low = 0, high = 0;
    std::string fault;
    if (!Number(t[1], &low, &fault) || !Number(t[2], &high, &fault)) return key + ": " + fault;
    // One range serves all three planes and replaces what an earlier DOMAIN line set; of several
    // such lines, the last one counts.
    lut->domainMin = {{low, low, low}};
    lut->domainMax = {{high, high, high}};
    return "";
  }
  // Another tool's keyword (LUT_IN_VIDEO_RANGE, ...): nothing we map by.
  return "";
}

// The domain, once the entries begin. "" when it is sound.
std::string CheckDomain(const CubeLut& lut) {
  for (int p = 0; p < 3; ++p) {
    // Equal ends are refused too, as a domain without width has no room for values.
    if (!(lut.domainMin[p] < lut.domainMax[p])) {
      return std::string("the domain of the ") + kPlaneNames[p] + " plane is empty (its " +
             "minimum is not below its maximum)";
    }
  }
  return "";
}

// Checks one "R G B" line and appends its three values. A fault may leave part of the entry
// behind, but parsing ends there, so whenever this is called values holds whole triples.
std::string Entry(Walk* w, const std::vector<std::string>& t) {
  CubeLut* lut = w->lut;
  if (lut->dimensions == 0) return "an entry before LUT_1D_SIZE or LUT_3D_SIZE";
  // No value is stored yet, so this is the first entry; keywords are refused from here on, so one
  // check of the domain is enough.
  if (lut->values.empty()) {
    std::string domain = CheckDomain(*lut);
    if (!domain.empty()) return domain;
  }
  // Tested before anything is appended, so the values never outgrow the size the file declared.
  if (lut->values.size() / 3 >= w->expected) {
    return "more entries than " + w->sizeKeyword + " holds (" + std::to_string(w->expected) + ")";
  }
  if (t.size() != 3) {
    return "an entry takes three numbers (red, green, blue), not " + std::to_string(t.size());
  }
  for (int p = 0; p < 3; ++p) {
    double value = 0;
    std::string fault;
    if (!Number(t[p], &value, &fault)) return fault;
    const double low = lut->domainMin[p], high = lut->domainMax[p];
    // For a domain of 0 to 1 the slack is 0.00001: -0.000005 is taken as 0, while -0.00002 is
    // refused.
    const double slack = (high - low) * kCubeDomainSlack;
    if (value < low - slack || value > high + slack) {
      char range[96];
      std::snprintf(range, sizeof range, "%g to %g", low, high);
      return Shown(t[p]) + " is outside the " + kPlaneNames[p] + " plane's domain, " + range;
    }
    lut->values.push_back(static_cast<float>(value < low ? low : value > high ? high : value));
  }
  return "";
}

}  // namespace

bool ParseCubeText(const char* text, std::size_t length, CubeLut* lut, std::string* error) {
  *lut = CubeLut{};
  Walk walk;
  walk.lut = lut;
  const char* end = text + length;
  const char* at = text;
  std::uint64_t line = 0;
  while (at < end) {
    ++line;
    const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
    // A last line without a line break ends where the text ends.
    if (lineEnd == nullptr) lineEnd = end;
    const char* contentEnd = lineEnd;
    if (contentEnd > at && contentEnd[-1] == '\r') --contentEnd;
    // A title may hold a '#'; anything else's comment is cut off.
    const char* hash = static_cast<const char*>(std::memchr(at, '#', contentEnd - at));
    std::vector<std::string> tokens = Tokens(at, contentEnd);
    const bool title = !tokens.empty() && tokens[0] == "TITLE";
    // The whole line is split first because only its first token tells whether '#' starts a
    // comment. A line that is all comment is left with no tokens and passed over.
    if (hash != nullptr && !title) tokens = Tokens(at, hash);
    std::string fault;
    if (!tokens.empty()) {
      const char first = tokens[0][0];
      double number = 0;
      std::string notNumber;
      // "nan" and "inf" begin with letters too, and are entries (refused).
      const bool keyword = ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) &&
                           !Number(tokens[0], &number, &notNumber) &&
                           notNumber.find("finite") == std::string::npos;
      if (keyword) {
        // Keyword gets the raw line beside the tokens, because splitting would lose the spacing
        // inside a title.
        fault = lut->values.empty() ? Keyword(&walk, tokens, at, contentEnd)
                                    : Shown(tokens[0]) + " after the entries began";
      } else {
        fault = Entry(&walk, tokens);
      }
    }
    if (!fault.empty()) {
      *error = "line " + std::to_string(line) + ": " + fault;
      return false;
    }
    at = lineEnd < end ? lineEnd + 1 : end;
  }
  // Checked before the count: without a size expected is 0, and an empty file would otherwise
  // match it with its 0 entries.
  if (lut->dimensions == 0) {
    *error = "no LUT_1D_SIZE or LUT_3D_SIZE line: not a .cube LUT";
    return false;
  }
  const std::uint64_t entries = lut->values.size() / 3;
  // Entry refuses any surplus, so a difference here means entries are missing.
  if (entries != walk.expected) {
    *error = "the file ends after " + std::to_string(entries) + " entr" +
             (entries == 1 ? "y" : "ies") + ", and " + walk.sizeKeyword + " needs " +
             std::to_string(walk.expected);
    return false;
  }
  return true;
}

bool ReadCubeFile(const std::string& path, CubeLut* lut, std::string* error) {
  // Non-blocking, so a FIFO at the path cannot hold the run; it is refused.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "cannot read the look " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // fstat asks about the open descriptor, not the path, so the file checked is the file read even
  // if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "cannot read the look " + path + ": not a regular file";
    return false;
  }
  // The size is checked before the buffer is allocated, so it bounds the memory used.
  if (static_cast<std::uint64_t>(st.st_size) > kMostCubeFileBytes) {
    close(fd);
    *error = "the look " + path + " is " + std::to_string(st.st_size / (1024 * 1024)) +
             " MB: larger than any .cube LUT this reads (at most " +
             std::to_string(kMostCubeFileBytes / (1024 * 1024)) + " MB)";
    return false;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // read may return less than asked for, so it is repeated until the buffer is full. Bytes added
  // to the file after fstat are not read.
  while (got < text.size()) {
    ssize_t n = read(fd, &text[got], text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may change it.
      const int why = errno;
      close(fd);
      *error = "cannot read the look " + path + ": " + std::strerror(why);
      return false;
    }
    if (n == 0) break;  // shortened while read: what is there is parsed
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  // Cuts off the zero bytes left when the file turned out shorter than fstat said.
  text.resize(got);
  std::string fault;
  if (!ParseCubeText(text.data(), text.size(), lut, &fault)) {
    *error = "the look " + path + ": " + fault;
    return false;
  }
  return true;
}
