// host_tables.cpp - the signature groups, the name table and NameToSignature.
#include "hostid/host_tables.h"

#include "hostid/text_routines.h"

namespace {
// The array reference takes exactly four characters and their zero, so a code of another length
// does not compile.
constexpr FourCharCode Code(const char (&c)[5]) { return MakeFourCharCode(c[0], c[1], c[2], c[3]); }
}  // namespace

// Order within a group matters, because matching runs from the requested code to the next zero: a
// request for ALD6 accepts ALD6 and AD65, but not ALD5.
const std::array<FourCharCode, kHostSignatureCount> HostSignatureTable = {
    Code("Cdrw"), 0,
    Code("Mprn"), 0,
    Code("BABL"), 0,
    Code("FXTC"), 0,
    // No name maps to the first three; they start the Illustrator group.
    Code("ART3"), Code("ARTZ"), Code("ARTY"), Code("ART5"), 0,
    Code("ALD5"), Code("ALD6"), Code("AD65"), 0,
    Code("PHUT"), 0,
    Code("8BIM"), 0,
    Code("PrMr"), 0,
};

// The first match wins, and a leading part of a name is enough: "PM" gives ALD5, as PM5 stands
// before PM6 and PM65.
const std::array<HostName, kHostNameCount> HostNameTable = {{
    {"CorelDrw", Code("Cdrw")},
    {"PhotoPnt", Code("Mprn")},
    {"DeBabelizer Pro", Code("BABL")},
    {"Adobe After Effects", Code("FXTC")},
    {"Adobe Illustrator", Code("ART5")},
    {"PM5", Code("ALD5")},
    {"PM6", Code("ALD6")},
    {"PM65", Code("AD65")},
    {"PhotoDeluxe", Code("PHUT")},
    {"Photoshp", Code("8BIM")},
    {"Adobe Premiere", Code("PrMr")},
}};

FourCharCode NameToSignature(const char* text) {
  if (text == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  for (const HostName& entry : HostNameTable) {
    // Only position 0 counts, so "My PM5", found at 3, is refused.
    if (FindText(bytes, entry.name, true, 255) == 0) return entry.signature;
  }
  return 0;
}
