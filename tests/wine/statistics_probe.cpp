// statistics_probe.exe MODE EXPECTED: one Analyze or Apply run of the real
// module on a small image in a test host; exits 0 when the run's result code
// is EXPECTED and, for a failed run, the image is unchanged. The file-system
// fault tests arrange drive C around it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/wine/test_host.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: statistics_probe analyze|apply EXPECTED\n");
    return 2;
  }
  bool analyze = std::strcmp(argv[1], "analyze") == 0;
  int expected = std::atoi(argv[2]);
  test_host::Host host;
  if (!host.Load()) {
    std::fprintf(stderr, "statistics_probe: cannot load the module\n");
    return 2;
  }
  host.Wire();
  host.SetImage(test_host::MakeImage(10, 14, 5));
  auto before = host.image.pixels;
  int code = host.Run(analyze ? kModeAnalyze : kModeApply);
  std::printf("statistics_probe: %s answered %d (expected %d)\n", argv[1], code, expected);
  if (code != expected) return 1;
  if (code != 0 && host.image.pixels != before) {
    std::printf("statistics_probe: the image changed in a failed run\n");
    return 1;
  }
  return 0;
}
