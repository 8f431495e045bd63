// Writes a version resource for a Wine test host, built with the tests'
// block builder; runs on the build machine.
//   hostid_make_block OUTPUT
// The block uses the old 16-bit layout and names no translation, so the
// string lookup of the module misses and only its raw search finds the texts.
#include <cstdio>

#include "tests/support/version_block.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostid_make_block OUTPUT\n");
    return 2;
  }
  versionblock::ResourceSpec spec = versionblock::HostSpec("Adobe Premiere", "5.10");
  spec.wide = false;
  spec.translation.reset();
  auto block = versionblock::BuildVersionResource(spec);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  bool written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
