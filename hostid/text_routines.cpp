// text_routines.cpp - PString and zero-terminated text routines.
//
// Pure routines over the caller's buffers; see text_routines.h for the bounds
// each one keeps.
#include "hostid/text_routines.h"

#include <cstring>

namespace {

// Caps a length byte of 255 at 254, so that the closing zero at length + 1 lands at index 255 at
// the latest, the buffer's last byte.
std::int32_t PStrLength(const PString& s) {
  return s[0] > kPStrMaxLength ? kPStrMaxLength : s[0];
}

void PStrSetLength(PString& s, std::int32_t length) {
  s[0] = static_cast<std::uint8_t>(length);
  s[static_cast<std::size_t>(length) + 1] = 0;
}

bool IsBlank(std::uint8_t c) { return c == ' '; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void PStrClear(PString& s) { PStrSetLength(s, 0); }

// With 250 characters in s and a count of 10, room is 4 and the last six are dropped. A null src
// or an unusable range appends nothing but still rewrites the length and the closing zero.
void PStrAppendRange(PString& s, const std::uint8_t* src, std::int32_t pos, std::int32_t count) {
  std::int32_t length = PStrLength(s);
  if (src != nullptr && pos >= 0 && count > 0) {
    std::int32_t room = kPStrMaxLength - length;
    std::int32_t taken = count < room ? count : room;
    for (std::int32_t i = 0; i < taken; ++i) {
      s[static_cast<std::size_t>(length + 1 + i)] = src[pos + i];
    }
    length += taken;
  }
  PStrSetLength(s, length);
}

// "7.0.1" leaves "7.0" in head and adds "1" to tail, so repeated calls peel a version from its
// end. The caller clears tail first if it wants only the new part; without a separator both stay
// unchanged.
void SplitAtLastPoint(PString& head, PString& tail) {
  std::int32_t length = PStrLength(head);
  for (std::int32_t i = length; i >= 1; --i) {
    std::uint8_t c = head[static_cast<std::size_t>(i)];
    if (c != '.' && c != ',') continue;
    PStrAppendRange(tail, head.data(), i + 1, length - i);
    PStrSetLength(head, i - 1);
    return;
  }
}

// Digits are moved to the front of s while it is being read; the write position never passes the
// read position, so no unread character is lost. " 12 " leaves "12" and answers 1, while "12a"
// also leaves "12" but answers 0 with value untouched.
int ParseInteger(PString& s, std::int32_t& value) {
  std::int32_t length = PStrLength(s);
  std::int32_t digits = 0;
  bool negative = false;
  bool numberEnded = false;  // a blank followed the digits
  bool bad = false;
  for (std::int32_t i = 1; i <= length && !bad; ++i) {
    std::uint8_t c = s[static_cast<std::size_t>(i)];
    if (numberEnded) {
      bad = !IsBlank(c);
    } else if (IsDigit(c)) {
      s[static_cast<std::size_t>(1 + digits)] = c;
      ++digits;
    } else if (IsBlank(c)) {
      numberEnded = digits > 0;
    } else if (c == '-' && digits == 0 && !negative) {
      negative = true;
    } else {
      bad = true;
    }
  }
  if (digits == 0 && !negative) return 0;
  PStrSetLength(s, digits);
  if (bad) return 0;

  std::int32_t number = 0;
  // Nine digits reach at most 999999999, which fits. Longer runs, leading zeros included, become
  // 2147483647, whose negation fits as well.
  if (digits > 9) {
    number = 2147483647;
  } else {
    for (std::int32_t i = 1; i <= digits; ++i) {
      number = number * 10 + (s[static_cast<std::size_t>(i)] - '0');
    }
  }
  value = negative ? -number : number;
  return negative ? 2 : 1;
}

std::int32_t CStrLength(const char* s, std::int32_t limit) {
  if (s == nullptr) return 0;
  if (limit > kCStrMaxLength) limit = kCStrMaxLength;
  std::int32_t n = 0;
  while (n < limit && s[n] != '\0') ++n;
  return n;
}

std::int32_t CStrAppend(char* dst, const char* src, std::int32_t capacity) {
  if (dst == nullptr || capacity <= 0) return 0;
  // One byte of the capacity is kept for the closing zero.
  std::int32_t most = capacity - 1 < kCStrMaxLength ? capacity - 1 : kCStrMaxLength;
  std::int32_t length = CStrLength(dst, most);
  if (src != nullptr) {
    for (std::int32_t i = 0; length < most && src[i] != '\0'; ++i) dst[length++] = src[i];
  }
  dst[length] = '\0';
  return length;
}

void CopyBytes(void* dst, const void* src, std::int32_t n) {
  if (dst == nullptr || src == nullptr || n <= 0) return;
  std::memcpy(dst, src, static_cast<std::size_t>(n));
}

std::uint8_t ToLowerAscii(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

std::int16_t FindText(const std::uint8_t* text, const char* pattern, bool foldCase,
                      std::int32_t limit) {
  if (text == nullptr || pattern == nullptr || limit < 0) return -1;
  // The cap keeps every position within the std::int16_t that is returned.
  if (limit > kCStrMaxLength) limit = kCStrMaxLength;
  // NameToSignature passes 255 to compare a single text; a search through a block with zero bytes
  // between its texts needs 256 or more.
  const bool zeroEndsText = limit <= 255;
  // An empty text holds nothing; looking past its zero would read beyond it.
  if (zeroEndsText && text[0] == 0) return -1;

  const auto* wanted = reinterpret_cast<const std::uint8_t*>(pattern);
  const std::int32_t patternLength = CStrLength(pattern, kCStrMaxLength);
  std::int32_t runStart = -1;
  std::int32_t runLength = 0;
  for (std::int32_t pos = 0;; ++pos) {
    // Past a complete run the expected byte is the pattern's terminating
    // zero; the scan has ended before a zero could follow such a run.
    std::uint8_t expected = wanted[runLength];
    std::uint8_t c = text[pos];
    bool equal = c == expected ||
                 (foldCase && ToLowerAscii(c) == ToLowerAscii(expected));
    // The length test stops a run from growing past the pattern, which keeps wanted[runLength] at
    // or before its closing zero.
    if (equal && runLength < patternLength) {
      if (runLength == 0) runStart = pos;
      ++runLength;
    } else {
      runStart = -1;
      runLength = 0;
    }
    // The next byte is read only while it lies within the limit.
    if (pos + 1 > limit) return -1;
    std::uint8_t next = text[pos + 1];
    // A complete run counts only with a zero right after it: in "PM65" the pattern "PM6" is
    // followed by '5', so the next round resets the run.
    if (next == 0 && runLength == patternLength) return static_cast<std::int16_t>(runStart);
    // Here the text ends inside a run, so "PM" searched for "PM5" answers 0, the start of the part
    // that matched.
    if (next == 0 && zeroEndsText) {
      return runLength > 0 ? static_cast<std::int16_t>(runStart) : std::int16_t{-1};
    }
  }
}
