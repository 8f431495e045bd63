// about_box.h - the about box, shown for the host's About selector.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"

// Shows the about box over the host's window; the entry point's selector 0.
void OnAbout(const AboutRecord* aboutRecord);

// Shows string textId of the given module instance, with string textId + 1 as
// the caption, in an information message box; answers the box's result.
std::int32_t ShowAbout(const AboutRecord* aboutRecord, void* instance, std::uint32_t textId);
