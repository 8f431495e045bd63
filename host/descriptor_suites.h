// descriptor_suites.h - the host's scripting descriptors and the reading and
// writing routines a module uses on them.
//
// A descriptor is a keyed list of values in a host handle (handle_services.h).
// Integers, floats, unit floats, booleans, enumerations, classes and counts
// are kept; text, aliases, objects, references and strings are refused.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"

// Codes of the descriptor routines besides 0 and -1715 (a listed key absent).
enum : std::int16_t {
  kDescriptorWrongType = -1700,    // the value is not of the kind asked for
  kDescriptorNoCurrentKey = -1701, // a get routine before any key was delivered
  kDescriptorUnsupported = -1702,  // a kind of value this host does not keep
  kDescriptorBadToken = -1703,     // a token that is not a live reader or writer
};

ReadDescriptorProcs* HostReadDescriptorProcs();
WriteDescriptorProcs* HostWriteDescriptorProcs();

// Readers and writers not yet closed; a run should leave none.
int OpenDescriptorTokenCount();

// A new descriptor holding one enumerated value, as a recorded action would.
HostHandle NewEnumeratedDescriptor(FourCharCode key, FourCharCode type, FourCharCode value);

// The enumerated value of key in descriptor; false when it holds none.
bool FindEnumerated(HostHandle descriptor, FourCharCode key, FourCharCode* type,
                    FourCharCode* value);

// Number of keys in a descriptor (0 for null or a foreign handle).
int DescriptorKeyCount(HostHandle descriptor);
