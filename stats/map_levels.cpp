// map_levels.cpp - the writing loop of the Apply pass.
//
// The three tables are first narrowed to bytes, one 256-byte table a plane,
// so that a look-up is a single byte load. Rows are then written four pixels
// (twelve bytes, three 32-bit words) at a time: three word loads, twelve
// look-ups, three word stores, one look-up per output byte.
// Reads and writes only the rows x columns pixels it is given.
#include <cstring>

#include "stats/kernels.h"

namespace {

struct ByteTables {
  std::uint8_t plane[3][kLevelCount];
};

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Byte k of a little-endian word group of four pixels belongs to plane k mod 3.
inline std::uint32_t MapWord(std::uint32_t w, const std::uint8_t* t0, const std::uint8_t* t1,
                             const std::uint8_t* t2, const std::uint8_t* t3) {
  return static_cast<std::uint32_t>(t0[w & 0xFF]) |
         static_cast<std::uint32_t>(t1[(w >> 8) & 0xFF]) << 8 |
         static_cast<std::uint32_t>(t2[(w >> 16) & 0xFF]) << 16 |
         static_cast<std::uint32_t>(t3[w >> 24]) << 24;
}

inline void MapRow(const std::uint8_t* in, std::uint8_t* out, std::int32_t columns,
                   const ByteTables& t) {
  const std::uint8_t* r = t.plane[0];
  const std::uint8_t* g = t.plane[1];
  const std::uint8_t* b = t.plane[2];
  std::int32_t x = 0;
  for (; x + 4 <= columns; x += 4) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * 3;
    const std::uint32_t w0 = Load32(in + at);
    const std::uint32_t w1 = Load32(in + at + 4);
    const std::uint32_t w2 = Load32(in + at + 8);
    Store32(out + at, MapWord(w0, r, g, b, r));
    Store32(out + at + 4, MapWord(w1, g, b, r, g));
    Store32(out + at + 8, MapWord(w2, b, r, g, b));
  }
  for (; x < columns; ++x) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * 3;
    const std::uint8_t p0 = in[at];
    const std::uint8_t p1 = in[at + 1];
    const std::uint8_t p2 = in[at + 2];
    out[at] = r[p0];
    out[at + 1] = g[p1];
    out[at + 2] = b[p2];
  }
}

}  // namespace

void MapLevels(const std::uint8_t* input, std::ptrdiff_t inRowBytes, std::uint8_t* output,
               std::ptrdiff_t outRowBytes, std::int32_t rows, std::int32_t columns,
               const MatchTable& red, const MatchTable& green, const MatchTable& blue) {
  ByteTables tables;
  const MatchTable* source[3] = {&red, &green, &blue};
  for (int plane = 0; plane < 3; ++plane) {
    for (int level = 0; level < kLevelCount; ++level) {
      tables.plane[plane][level] = static_cast<std::uint8_t>((*source[plane])[level] & 0xFF);
    }
  }
  for (std::int32_t y = 0; y < rows; ++y) {
    MapRow(input + static_cast<std::ptrdiff_t>(y) * inRowBytes,
           output + static_cast<std::ptrdiff_t>(y) * outRowBytes, columns, tables);
  }
}
