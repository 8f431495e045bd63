// bench_work.h - the work both benchmark programs time: an 8192 x 8192 RGB
// image, the two kernels the passes run, and the two baselines each is
// measured against (a plain read of the same bytes, a memcpy of them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "stats/statistics_types.h"

constexpr std::int32_t kBenchRows = 8192;
constexpr std::int32_t kBenchColumns = 8192;
constexpr std::ptrdiff_t kBenchRowBytes = static_cast<std::ptrdiff_t>(kBenchColumns) * 3;
constexpr std::size_t kBenchBytes = static_cast<std::size_t>(kBenchRows) * kBenchRowBytes;

struct BenchImage {
  std::uint8_t* input;   // kBenchBytes, a photograph-like scene
  std::uint8_t* output;  // kBenchBytes
  MatchTable tables[3];  // a plausible reshaping of each plane
};

// Allocates and fills the image (outside any timing); false when memory is short.
bool MakeBenchImage(BenchImage& image);
void FreeBenchImage(BenchImage& image);

// Reads every byte once; the answer keeps the compiler from dropping the loop.
std::uint64_t PlainRead(const BenchImage& image);
void PlainCopy(BenchImage& image);
// The passes' kernels over the whole image; the count answers a checksum.
std::uint32_t CountImage(const BenchImage& image);
void ApplyImage(BenchImage& image);
// The simplest loops for the same two jobs, printed for reference so the
// kernels' gain on this machine and this scene can be read off.
std::uint32_t SimpleCountImage(const BenchImage& image);
void SimpleApplyImage(BenchImage& image);
