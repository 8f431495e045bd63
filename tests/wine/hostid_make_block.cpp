// Writes a version resource for a Wine test host, built with the tests'
// block builder; runs on the build machine.
//   hostid_make_block OUTPUT
#include <cstdio>

#include "tests/wine/hostid_hosts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostid_make_block OUTPUT\n");
    return 2;
  }
  auto block = versionblock::BuildVersionResource(RawSearchHost());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  bool written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
