// histograms.h - counting the three planes of the image, and turning the
// counts into distributions.
#pragma once

#include <cstdint>

#include "call/plugin_data.h"
#include "stats/statistics_types.h"

// Requests planes 0 to 2 and the mask of the whole filter rectangle in one
// advance-state call and adds the counted pixels (only those whose mask byte
// is above 128, when the host has a selection) to red, green and blue.
//
// Stores the host's answer in the result word and returns what the result
// word then holds: 0 when the counts were added. On any other code nothing was
// read: the host refused (its code), or the rectangle or the delivered
// buffers cannot hold the image (kResultBadHostData). The caller ends its pass.
std::int16_t GatherHistograms(PluginData* pluginData, ChannelHistogram& red,
                              ChannelHistogram& green, ChannelHistogram& blue);

// Number of counted pixels: the sum of the red histogram.
std::uint32_t PixelCount(const ChannelHistogram& red);

// Each entry divided by pixelCount in double precision, rounded once to a
// float; a pixel count of 0 gives NaN throughout.
void NormaliseHistogram(const ChannelHistogram& counts, std::uint32_t pixelCount,
                        ChannelDistribution& distribution);
