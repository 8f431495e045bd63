// statistics_file.h - the statistics file on the module's side: the record
// written to and read from its path, and the reading with which Apply begins.
//
// The record and its bytes are record/'s, shared with the command; only the
// file itself, through platform/, and the result codes are the module's.
#pragma once

#include <cstdint>

#include "record/statistics_record.h"

// Writes the record to a temporary file beside the statistics path and moves
// it over the old file in one step. kResultOk, or kResultIoError with the old
// file exactly as it was; a path (or temporary name) that holds anything but
// a regular file is never written or replaced.
std::int16_t WriteStatisticsFile(const StatisticsRecord& record);

// Reads the first 4096 bytes of the statistics file. kResultOk,
// kResultFileNotFound when there is none, kResultEndOfFile when it is shorter,
// cannot be read or is not a regular file (never opened so that it waits).
std::int16_t ReadStatisticsFile(StatisticsRecord& record);

// The reading with which Apply begins: the file, then UnmaskRecord. kResultOk,
// or the file's error (kResultFileNotFound, kResultEndOfFile; a seed slot
// Analyze cannot have written is kResultEndOfFile too) with red, green and
// blue not to be used.
std::int16_t ReadStatistics(ChannelDistribution& red, ChannelDistribution& green,
                            ChannelDistribution& blue);
