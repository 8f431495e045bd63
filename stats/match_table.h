// match_table.h - histogram matching: the table that sends each input
// level of a plane to an output level, and its application to the image.
#pragma once

#include <cstdint>

#include "call/plugin_data.h"
#include "stats/statistics_types.h"

// Walks current and target side by side from level 0 and pours the mass of
// each input level into the target levels; each input level goes to the
// middle of the run it reaches, a halfway middle settled by the running
// balance of counts and a look-ahead. Every entry of table is written, each in
// 0..255. Consumes current and target (used-up levels become 0); counts is
// only read. Returns the final balance (pixels sent to upper middles minus
// those sent to lower ones).
std::int64_t BuildMatchTable(ChannelDistribution& current, ChannelDistribution& target,
                             const ChannelHistogram& counts, MatchTable& table);

// Requests the whole filter rectangle as input and output in one advance-state
// call and writes every pixel through the three tables. The host's answer goes
// to the result word; when it is not 0, or the delivered buffers cannot hold
// the image (then kResultBadHostData), no pixel is read or written.
void ApplyMatchTables(PluginData* pluginData, const MatchTable& red, const MatchTable& green,
                      const MatchTable& blue);
