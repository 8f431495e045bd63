// mask_generator.cpp - the generator of the masking multipliers.
#include "record/statistics_record.h"

void SeedMaskGenerator(MaskGenerator& generator, std::uint32_t seed) { generator.state = seed; }

std::uint32_t DrawMultiplier(MaskGenerator& generator) {
  // A multiplier of 0 would store 0 and read back as NaN; writer and reader
  // both skip it, so the sequences stay in step.
  for (;;) {
    generator.state = generator.state * 214013u + 2531011u;
    const std::uint32_t draw = (generator.state >> 16) & 0x7FFFu;
    if (draw != 0) return draw;
  }
}
