// Any 0 to 8192 bytes as the statistics file: through the reader, the
// unmasking and the three matching walks. Every table entry must be a level
// from 0 to 255, whatever the file held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "contract/host_interface.h"
#include "fuzz/fuzz_scratch.h"
#include "stats/histograms.h"
#include "stats/match_table.h"
#include "stats/statistics_file.h"

namespace {
const char* path = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = fuzz_scratch::UseScratchStatisticsPath("statistics");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return -1;
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ChannelDistribution stored[3];
  std::int16_t code = ReadStatistics(stored[0], stored[1], stored[2]);
  if (size < 4096 && code == kResultOk) std::abort();  // a short file is never used
  if (code != kResultOk) return 0;

  // The current image: a histogram taken from the file's own bytes, so the
  // walks meet every kind of pairing, and once with no pixel at all.
  for (int empty = 0; empty < 2; ++empty) {
    for (int plane = 0; plane < 3; ++plane) {
      ChannelHistogram counts{};
      if (!empty) {
        for (int level = 0; level < 256; ++level) counts[level] = data[(plane * 256 + level) % size];
      }
      ChannelDistribution current;
      NormaliseHistogram(counts, PixelCount(counts), current);
      ChannelDistribution target = stored[plane];
      MatchTable table;
      BuildMatchTable(current, target, counts, table);
      for (int level = 0; level < 256; ++level) {
        if (table[level] < 0 || table[level] > 255) std::abort();
      }
    }
  }
  return 0;
}
