// statistics_location_win32.h - where the module's statistics file lies, as
// the user's own system names it.
#pragma once

#include <string>

// Under Wine the Linux path of the file inside the prefix's drive C (wherever
// that drive lies); elsewhere the Windows path the module uses.
std::string StatisticsFileLocation();
