// text_routines.h - the length-prefixed and zero-terminated text routines of
// host identification.
//
// A PString is a 256-byte buffer: byte 0 holds the length (0 to 254), the
// characters follow, and a zero byte follows the last one. Every routine here
// keeps within the buffers it is given: a PString never grows past 254
// characters, a zero-terminated text is never read past the limit the caller
// names. Nothing here allocates or touches anything but its arguments.
#pragma once

#include <array>
#include <cstdint>

constexpr int kPStrMaxLength = 254;
using PString = std::array<std::uint8_t, 256>;

// The most characters a zero-terminated text may hold for these routines.
constexpr std::int32_t kCStrMaxLength = 32767;

// Length 0 and a zero after it.
void PStrClear(PString& s);

// Appends the count characters of src that start at index pos; characters
// that would make s longer than 254 are dropped; a zero follows the last one.
// src[pos] to src[pos + count - 1] must be readable.
void PStrAppendRange(PString& s, const std::uint8_t* src, std::int32_t pos, std::int32_t count);

// Looks for the last '.' or ',' in head; if there is one, appends what follows
// it to tail and cuts head just before it, dropping the separator.
void SplitAtLastPoint(PString& head, PString& tail);

// Reads a decimal number from s: 0 (failed), 1 (non-negative) or 2 (negative).
// Leaves only the collected digits in s once a digit or a minus sign was seen;
// value changes only on success.
int ParseInteger(PString& s, std::int32_t& value);

// Characters before the terminating zero, counting at most limit (and never
// more than 32767), so that only s[0] to s[limit - 1] are ever read.
std::int32_t CStrLength(const char* s, std::int32_t limit);

// Appends src to the zero-terminated dst until src ends or dst holds
// capacity - 1 characters (at most 32767); writes the terminating zero and
// answers the new length. dst must hold a zero within its capacity.
std::int32_t CStrAppend(char* dst, const char* src, std::int32_t capacity);

// Copies n bytes when both pointers are non-null.
void CopyBytes(void* dst, const void* src, std::int32_t n);

// 'A'..'Z' become 'a'..'z'; every other byte is unchanged.
std::uint8_t ToLowerAscii(std::uint8_t c);

// Scans text from position 0 for pattern (a zero-terminated text), comparing
// case-blind when foldCase is set, and reads no byte past text[limit]:
//   - the pattern standing complete with a zero byte after it: its position;
//   - with limit 255 or less, the first zero byte ends the scan, and a run that
//     reaches it (a leading part of the pattern) gives its start;
//   - otherwise -1.
// With a limit of 256 or more, zero bytes inside the text do not end the scan.
std::int16_t FindText(const std::uint8_t* text, const char* pattern, bool foldCase,
                      std::int32_t limit);
