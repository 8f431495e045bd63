// PLACEHOLDER until the statistics passes land: both passes only end the run.
#include "stats/passes.h"

namespace {
void EmptyRects(PluginData* pluginData) {
  FilterRecord* r = pluginData->filterRecord;
  r->inRect = HostRect{};
  r->outRect = HostRect{};
  r->maskRect = HostRect{};
}
}  // namespace

void AnalyzeImage(PluginData* pluginData) { EmptyRects(pluginData); }
void ApplyStatistics(PluginData* pluginData) { EmptyRects(pluginData); }
