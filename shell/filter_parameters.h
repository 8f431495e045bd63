// filter_parameters.h - making the lasting parameters on first use.
#pragma once

#include "call/plugin_data.h"

// Makes FilterParameters in the filter record's parameters handle when the
// handle is still null, with the defaults; leaves an existing block alone.
// Stores -108 when the handle cannot be made.
void InitParameters(PluginData* pluginData);
