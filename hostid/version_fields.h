// version_fields.h - the values of a version resource, turned into the fields
// of HostVersionInfo.
//
// Pure routines: they read only their arguments and write only the record
// they are given.
#pragma once

#include <cstdint>

#include "hostid/host_version_info.h"

// 0 when mask and flags both mark a debug build, else 2 when both mark a
// pre-release, else 3.
std::uint8_t StageFromFlags(std::uint32_t fileFlagsMask, std::uint32_t fileFlags);

// 10 for an NT-only file, 11 for 16-bit Windows, 12 for every other target.
std::uint8_t KindFromFileOS(std::uint32_t fileOS);

// Parses a "FileVersion" text of length characters into the major, minor and
// fix numbers of info. A point or comma splits the text at its last one; the
// part after it gives the minor and fix numbers: above splitThreshold its
// tens and units, else the fix number when it has more than one digit, else
// the minor number. Numbers that do not parse leave their fields at 0.
void ParseFileVersion(const char* text, std::int32_t length, std::int32_t splitThreshold,
                      HostVersionInfo* info);
