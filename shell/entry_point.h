// entry_point.h - the module's entry point and the per-call block it makes.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "call/plugin_data.h"

extern "C" ORVANE_EXPORT void ENTRYPOINT(std::int16_t selector, void* record, std::intptr_t* data,
                                         std::int16_t* result);

// Locks (or first makes) the per-call block held in the data word and fills it
// for this call; null when it cannot be made or locked.
PluginData* AcquirePluginData(std::int16_t* result, FilterRecord* filterRecord,
                              const HandleServices* handleServices, std::int32_t size,
                              std::intptr_t* data, void (*onCreate)(PluginData*));
