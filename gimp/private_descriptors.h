// private_descriptors.h - the descriptors GIMP handed the plug-in (its
// protocol pipes among them) kept from the programs it starts.
//
// Wine's server outlives the host by seconds; holding GIMP's pipes open, it
// would keep GIMP from seeing the plug-in end. Touches only the flags of
// this process's own descriptors.
#pragma once

// Marks every descriptor above standard error close-on-exec; false when
// one of them could not be marked.
bool KeepDescriptorsFromChildren();
