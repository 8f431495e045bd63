// entry_point.cpp - ENTRYPOINT, the per-call block and the dispatch on selectors.
//
// About goes straight to the about box and touches nothing else. Every other
// selector gets the per-call block from the data word (making it, and the
// parameters, on the first call), a zeroed result word, its handler from the
// table, and the block unlocked again before the call returns.
#include "shell/entry_point.h"

#include "shell/filter_parameters.h"
#include "shell/host_handles.h"
#include "shell/pass_control.h"
#include "ui/about_box.h"

namespace {

using SelectorHandler = void (*)(PluginData*);

constexpr SelectorHandler kHandlers[] = {
    nullptr,  // About is answered before the block exists
    OnParameters, OnPrepare, OnStart, OnContinue, OnFinish,
};
constexpr std::int16_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];

// The host keeps the handle between calls and could hand back a smaller one;
// where its services can tell, a handle too small for the block is not
// written, as for the parameters.
bool HoldsBlock(const HandleServices* handleServices, HostHandle handle, std::int32_t size) {
  return !HandleServicesUsable(handleServices) || handleServices->getHandleSize(handle) >= size;
}

void FillPluginData(PluginData* block, std::int16_t* result, FilterRecord* filterRecord) {
  block->result = result;
  *result = kResultOk;
  block->filterRecord = filterRecord;
}

}  // namespace

PluginData* AcquirePluginData(std::int16_t* result, FilterRecord* filterRecord,
                              const HandleServices* handleServices, std::int32_t size,
                              std::intptr_t* data, void (*onCreate)(PluginData*)) {
  if (*data != 0) {
    auto existing = reinterpret_cast<HostHandle>(*data);
    if (!HoldsBlock(handleServices, existing, size)) return nullptr;
    auto* block = static_cast<PluginData*>(LockHostHandle(handleServices, existing, 1));
    if (block != nullptr) FillPluginData(block, result, filterRecord);
    return block;
  }
  HostHandle handle = NewHostHandle(handleServices, size);
  if (handle == nullptr) return nullptr;
  if (!HoldsBlock(handleServices, handle, size)) {
    DisposeHostHandle(handleServices, handle);
    return nullptr;
  }
  auto* block = static_cast<PluginData*>(LockHostHandle(handleServices, handle, 1));
  if (block == nullptr) {
    DisposeHostHandle(handleServices, handle);
    return nullptr;
  }
  FillPluginData(block, result, filterRecord);
  onCreate(block);
  *data = reinterpret_cast<std::intptr_t>(handle);
  return block;
}

extern "C" void ENTRYPOINT(std::int16_t selector, void* record, std::intptr_t* data,
                           std::int16_t* result) {
  if (selector == kSelectorAbout) {
    OnAbout(static_cast<AboutRecord*>(record));
    return;
  }
  // A host that hands no record, data word or result word has nothing the
  // module could answer through.
  if (record == nullptr || data == nullptr || result == nullptr) return;

  auto* filterRecord = static_cast<FilterRecord*>(record);
  PluginData* block = AcquirePluginData(result, filterRecord, filterRecord->handleServices,
                                        sizeof(PluginData), data, InitParameters);
  if (block == nullptr) {
    *result = kResultOutOfMemory;
    return;
  }
  if (selector >= 1 && selector < kHandlerCount) {
    kHandlers[selector](block);
  } else {
    *block->result = kResultBadSelector;
  }
  if (*data != 0) {
    UnlockHostHandle(block->filterRecord->handleServices, reinterpret_cast<HostHandle>(*data));
  }
}
