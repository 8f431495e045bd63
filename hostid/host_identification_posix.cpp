// host_identification_posix.cpp - the test reset of the host cache, native
// build only.
#include "hostid/host_identification_test_hooks.h"

#include "hostid/host_cache.h"
#include "hostid/version_fields.h"

void ResetHostIdentification() {
  hostChecked = false;
  ClearHostVersionInfo(&cachedHostVersion);
}
