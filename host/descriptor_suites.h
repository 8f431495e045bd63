// descriptor_suites.h - the host's scripting descriptors and the reading and
// writing routines a module uses on them.
//
// A descriptor is a keyed list of values in a host handle (handle_services.h).
// Integers, floats, unit floats, booleans, enumerations, classes and counts
// are kept; text, aliases, objects, references and strings are refused. The
// readers and writers a module opens are the session's (host_services.h).
#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "host/host_services.h"

// Codes of the descriptor routines besides kResultOk and kResultKeyMissing.
enum : std::int16_t {
  kDescriptorWrongType = -1700,    // the value is not of the kind asked for
  kDescriptorNoCurrentKey = -1701, // a get routine before any key was delivered
  kDescriptorUnsupported = -1702,  // a kind of value this host does not keep
  kDescriptorBadToken = -1703,     // a token that is not a live reader or writer
};

// The routines to put into a filter record; the same for every session. They
// work on the services in hand (record_callbacks.h): outside a run no token
// is live and none is opened.
ReadDescriptorProcs* HostReadDescriptorProcs();
WriteDescriptorProcs* HostWriteDescriptorProcs();

// Readers and writers not yet closed; a run should leave none.
int OpenDescriptorTokenCount(const HostServices* services);
// Closes the readers and writers a module left open: the session's end.
void CloseDescriptorTokens(HostServices* services);

// A new descriptor holding one enumerated value, as a recorded action would.
HostHandle NewEnumeratedDescriptor(HostServices* services, FourCharCode key, FourCharCode type,
                                   FourCharCode value);

// The enumerated value of key in descriptor; false when it holds none.
bool FindEnumerated(const HostServices* services, HostHandle descriptor, FourCharCode key,
                    FourCharCode* type, FourCharCode* value);

// Number of keys in a descriptor (0 for null or a foreign handle).
int DescriptorKeyCount(const HostServices* services, HostHandle descriptor);
