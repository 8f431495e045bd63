// filter_parameters.cpp - InitParameters and access to the lasting parameters.
//
// The parameters are read and written through the handle's data word without
// locking it: the host keeps the handle, and the module only ever touches it
// inside one of the host's calls.
#include "shell/filter_parameters.h"

#include "hostid/host_identification.h"
#include "shell/host_handles.h"

FilterParameters* ParametersOf(const PluginData* pluginData) {
  const FilterRecord* record = pluginData->filterRecord;
  HostHandle handle = record->parameters;
  if (handle == nullptr || *handle == nullptr) return nullptr;
  // The host keeps the handle between runs and may hand back another one;
  // where its services can tell, a handle too small for the block is not
  // ours to read or write.
  const HandleServices* services = record->handleServices;
  if (HandleServicesUsable(services) &&
      services->getHandleSize(handle) < static_cast<std::int32_t>(sizeof(FilterParameters))) {
    return nullptr;
  }
  return static_cast<FilterParameters*>(*handle);
}

void StoreResult(const PluginData* pluginData, std::int16_t code) { *pluginData->result = code; }

void EmptyRectangles(FilterRecord* record) {
  record->inRect = HostRect{0, 0, 0, 0};
  record->outRect = HostRect{0, 0, 0, 0};
  record->maskRect = HostRect{0, 0, 0, 0};
}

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
