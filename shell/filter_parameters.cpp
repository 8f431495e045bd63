// filter_parameters.cpp - InitParameters: the lasting parameters made on
// first use.
#include "shell/filter_parameters.h"

#include "hostid/host_identification.h"
#include "shell/host_handles.h"

void InitParameters(PluginData* pluginData) {
  FilterRecord* record = pluginData->filterRecord;
  if (record->parameters != nullptr) {
    // An existing block is never changed; one that cannot hold the
    // parameters leaves the handlers nothing to work with.
    if (ParametersOf(pluginData) == nullptr) StoreResult(pluginData, kResultOutOfMemory);
    return;
  }

  record->parameters = NewHostHandle(record->handleServices, sizeof(FilterParameters));
  if (record->parameters == nullptr) {
    StoreResult(pluginData, kResultOutOfMemory);
    return;
  }
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr) {
    // A host handle whose data word is null cannot hold the parameters; give
    // it back so that the next call tries again.
    DisposeHostHandle(record->handleServices, record->parameters);
    record->parameters = nullptr;
    StoreResult(pluginData, kResultOutOfMemory);
    return;
  }
  parameters->mode = kModeAnalyze;
  parameters->entireImage = 0;
  parameters->runWhole = 0;
  parameters->rowsPerPass = 1;
  parameters->hostIsPremiere =
      IsKnownHostKind(IdentifyHost(MakeFourCharCode('P', 'r', 'M', 'r'))) ? 1 : 0;
}
