// scripting.h - the mode and the entire-image flag in the host's descriptors.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "call/plugin_data.h"

bool DescriptorSuitesUsable(const DescriptorParameters* parameters);

// Start: reads 'disP' and 'entI' from the host's descriptor and decides
// whether the dialog is shown (showDialog).
std::int16_t ReadDescriptorParams(PluginData* pluginData);

// Finish: hands 'disP' (and 'entI' when set) back in a new descriptor.
std::int16_t WriteDescriptorParams(PluginData* pluginData);

std::int16_t CloseDescriptorReader(DescriptorParameters* parameters,
                                   const HandleServices* handleServices, DescriptorToken* token);
void CloseDescriptorWriter(DescriptorParameters* parameters, const HandleServices* handleServices,
                           DescriptorToken* token);
