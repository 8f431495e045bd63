// host_cache.h - the module-level cache of host identification.
//
// Set once per module load by MatchHostGroup; the native build's test hooks
// reset it so that one test program can try several hosts.
#pragma once

#include "hostid/host_version_info.h"

extern bool hostChecked;                 // QueryHostVersion has run
extern HostVersionInfo cachedHostVersion;
