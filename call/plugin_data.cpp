// plugin_data.cpp - access to the lasting parameters and the call's result.
//
// The parameters are read and written through the handle's data word without
// locking it: the host keeps the handle, and the module only ever touches it
// inside one of the host's calls.
#include "call/plugin_data.h"

bool HandleServicesUsable(const HandleServices* services) {
  return services != nullptr && services->version == 1 && services->routineCount >= 7 &&
         services->newHandle != nullptr && services->disposeHandle != nullptr &&
         services->getHandleSize != nullptr && services->setHandleSize != nullptr;
}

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
