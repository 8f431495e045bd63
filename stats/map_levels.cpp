// map_levels.cpp - the writing loop of the Apply pass.
//
// Rows are written four pixels (twelve bytes, three 32-bit words) at a time.
// Each of the twelve byte positions of such a group belongs to one plane and
// one byte of its word, so the tables are first widened into twelve 32-bit
// tables whose entries already stand at that byte: a word of output is then
// four look-ups joined by OR, one look-up per output byte, with no shifting
// of results. Reads and writes only the rows x columns pixels it is given;
// the 12 KB of tables live on the stack.
#include <cstring>

#include "stats/kernels.h"

namespace {

// Positions 0 to 11 of a four-pixel group: plane k mod 3, byte k mod 4.
struct WideTables {
  std::uint32_t position[12][kLevelCount];
};

inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

inline std::uint32_t MapWord(std::uint32_t w, const std::uint32_t (&t)[12][kLevelCount],
                             int first) {
  return t[first][w & 0xFF] | t[first + 1][(w >> 8) & 0xFF] | t[first + 2][(w >> 16) & 0xFF] |
         t[first + 3][w >> 24];
}

void MapRow(const std::uint8_t* in, std::uint8_t* out, std::int32_t columns,
            const WideTables& wide) {
  const std::uint32_t(&t)[12][kLevelCount] = wide.position;
  std::int32_t x = 0;
  for (; x + 4 <= columns; x += 4, in += 12, out += 12) {
    // All three words are read before any is written, so the output may be
    // the input itself.
    const std::uint32_t w0 = Load32(in);
    const std::uint32_t w1 = Load32(in + 4);
    const std::uint32_t w2 = Load32(in + 8);
    Store32(out, MapWord(w0, t, 0));
    Store32(out + 4, MapWord(w1, t, 4));
    Store32(out + 8, MapWord(w2, t, 8));
  }
  for (; x < columns; ++x, in += 3, out += 3) {
    const std::uint8_t p0 = in[0];
    const std::uint8_t p1 = in[1];
    const std::uint8_t p2 = in[2];
    out[0] = static_cast<std::uint8_t>(t[0][p0]);
    out[1] = static_cast<std::uint8_t>(t[1][p1] >> 8);
    out[2] = static_cast<std::uint8_t>(t[2][p2] >> 16);
  }
}

}  // namespace

void MapLevels(const std::uint8_t* input, std::ptrdiff_t inRowBytes, std::uint8_t* output,
               std::ptrdiff_t outRowBytes, std::int32_t rows, std::int32_t columns,
               const MatchTable& red, const MatchTable& green, const MatchTable& blue) {
  WideTables wide;
  const MatchTable* plane[3] = {&red, &green, &blue};
  for (int k = 0; k < 12; ++k) {
    for (int level = 0; level < kLevelCount; ++level) {
      const auto low8 = static_cast<std::uint32_t>((*plane[k % 3])[level] & 0xFF);
      wide.position[k][level] = low8 << (8 * (k % 4));
    }
  }
  for (std::int32_t y = 0; y < rows; ++y) {
    MapRow(input + static_cast<std::ptrdiff_t>(y) * inRowBytes,
           output + static_cast<std::ptrdiff_t>(y) * outRowBytes, columns, wide);
  }
}
