// PLACEHOLDER until host identification lands: no host is recognised.
#include "hostid/host_identification.h"

std::uint32_t IdentifyHost(FourCharCode) { return 0; }
bool IsKnownHostKind(std::uint32_t identification) {
  std::uint32_t kind = identification & 0xFF;
  return kind >= 10 && kind <= 12;
}
