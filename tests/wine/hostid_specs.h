// hostid_specs.h - the version resources of the Wine test hosts, as specs of
// the tests' block builder, so that a test can hold the real version API of
// the system against the builder and reader the native tests use.
#pragma once

#include <string>

#include "tests/support/version_block.h"

// What tests/wine/hostid_host.rc.in makes of NAME and VERSION.
inline versionblock::ResourceSpec ResourceCompilerHostSpec(const std::string& name,
                                                           const std::string& version) {
  versionblock::ResourceSpec spec = versionblock::HostSpec(name, version);
  spec.fixed->fileVersionMS = 0x00010000;
  auto& strings = spec.stringTables[0].strings;
  strings.insert(strings.begin(), {{"CompanyName", "Orvane test hosts"},
                                   {"FileDescription", "A host for the host identification tests"}});
  return spec;
}

// The raw-search host: the 16-bit layout, no translation, so the string
// lookup misses and only the raw search finds the texts.
inline versionblock::ResourceSpec RawSearchHostSpec() {
  versionblock::ResourceSpec spec = versionblock::HostSpec("Adobe Premiere", "5.10");
  spec.wide = false;
  spec.translation.reset();
  return spec;
}
