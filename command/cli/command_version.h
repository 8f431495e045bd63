// command_version.h - the command's name and version, as --version says it
// and the report page names its maker. Touches nothing.
#pragma once

constexpr const char kVersion[] = "orvane 1.1";
