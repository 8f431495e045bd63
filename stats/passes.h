// passes.h - the two passes that Start runs.
#pragma once

#include "call/plugin_data.h"

// Analyze ('mox2'): counts the image and stores its distributions in the
// statistics file. The image is not changed.
void AnalyzeImage(PluginData* pluginData);

// Apply ('mox3' and 'mox4'): reshapes every plane of the image to follow the
// stored distributions.
void ApplyStatistics(PluginData* pluginData);
