// recorded_settings.h - the values a host and the module must agree on
// outside the filter record: the mode codes, the scripting key and type that
// carry the mode, the play-info values, and where the statistics file lies.
//
// The module and every host of ours include this one header, so the two
// sides cannot drift apart. Like host_interface.h it includes nothing of
// the project's but that header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/host_interface.h"

// The mode codes, also the values of the scripting enumeration 'mooD'.
using ModeCode = FourCharCode;
constexpr ModeCode kModeAnalyze = MakeFourCharCode('m', 'o', 'x', '2');
constexpr ModeCode kModeApply = MakeFourCharCode('m', 'o', 'x', '3');
constexpr ModeCode kModeApplyAll = MakeFourCharCode('m', 'o', 'x', '4');

// The scripting descriptor's keys and the type of the mode's enumeration.
constexpr FourCharCode kKeyMode = MakeFourCharCode('d', 'i', 's', 'P');
constexpr FourCharCode kTypeMode = MakeFourCharCode('m', 'o', 'o', 'D');
constexpr FourCharCode kKeyEntireImage = MakeFourCharCode('e', 'n', 't', 'I');

// DescriptorParameters.playInfo: the host asks for the dialog, or plays back
// silently.
constexpr std::int16_t kPlayInfoSilent = 0;
constexpr std::int16_t kPlayInfoShowDialog = 1;

// The statistics file, as the module names it on Windows (drive C of the
// host's system; under Wine, drive_c of the prefix).
constexpr const char kStatisticsFilePath[] = "c:\\e11hh33";
constexpr const char kStatisticsFileName[] = "e11hh33";
constexpr std::size_t kStatisticsFileBytes = 4096;
