// hostid_hosts.h - the version resources of the Wine test hosts, described
// for the tests' block builder, so that a test can hold the real version API
// of the system against the builder and reader the native tests use.
#pragma once

#include <string>

#include "tests/support/version_block.h"

// What tests/wine/hostid_host.rc.in makes of NAME and VERSION.
inline versionblock::VersionResource ResourceCompilerHost(const std::string& name,
                                                          const std::string& version) {
  versionblock::VersionResource resource = versionblock::HostResource(name, version);
  resource.fixed->fileVersionMS = 0x00010000;
  auto& strings = resource.stringTables[0].strings;
  strings.insert(strings.begin(),
                 {{"CompanyName", "Orvane test hosts"},
                  {"FileDescription", "A host for the host identification tests"}});
  return resource;
}

// The raw-search host: the 16-bit layout, no translation, so the string
// lookup misses and only the raw search finds the texts.
inline versionblock::VersionResource RawSearchHost() {
  versionblock::VersionResource resource = versionblock::HostResource("Adobe Premiere", "5.10");
  resource.wide = false;
  resource.translation.reset();
  return resource;
}
