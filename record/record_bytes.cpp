// record_bytes.cpp - the record to and from the statistics file's 4096 bytes.
//
// Bytes are laid out least significant first whatever the machine, so the
// Windows module, the native build and the command read each other's files.
#include <cstring>

#include "record/statistics_record.h"

void EncodeRecord(const StatisticsRecord& record, StatisticsBytes& bytes) {
  for (int slot = 0; slot < kRecordSlots; ++slot) {
    std::uint32_t word;
    std::memcpy(&word, &record[slot], sizeof word);
    for (int k = 0; k < 4; ++k) bytes[4 * slot + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
}

void DecodeRecord(const StatisticsBytes& bytes, StatisticsRecord& record) {
  for (int slot = 0; slot < kRecordSlots; ++slot) {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word |= static_cast<std::uint32_t>(bytes[4 * slot + k]) << (8 * k);
    std::memcpy(&record[slot], &word, sizeof word);
  }
}
