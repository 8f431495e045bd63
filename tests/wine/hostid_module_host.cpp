// A test host of our own that loads the real module and checks what it makes
// of this executable's version resource:
//   hostid_module_host 1|0      (1: this host is the 'PrMr' host)
// First the module makes its parameters (selector 1, no handle services, so
// it uses handles of its own) and the hostIsPremiere flag is read from them;
// then a whole Analyze run, played back silently by the test host, asks for
// pixels in any other host and for none in the 'PrMr' host.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/host_interface.h"
#include "call/plugin_data.h"
#include "tests/wine/test_host.h"

namespace {

int failures = 0;
void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const bool premiere = std::atoi(argv[1]) != 0;

  test_host::Host host;
  if (!host.Load()) {
    std::printf("FAIL cannot load the module\n");
    return 1;
  }

  FilterRecord record{};
  PlatformData platform{nullptr};
  record.platformData = &platform;
  std::intptr_t data = 0;
  std::int16_t result = 1;
  host.entry(kSelectorParameters, &record, &data, &result);
  Check(result == kResultOk, "Parameters answers 0");
  Check(record.parameters != nullptr && *record.parameters != nullptr, "parameters made");
  if (failures != 0) return 1;
  const auto* parameters = static_cast<const FilterParameters*>(*record.parameters);
  Check(parameters->mode == kModeAnalyze && parameters->rowsPerPass == 1 &&
            parameters->runWhole == 0 && parameters->entireImage == 0,
        "defaults");
  std::printf("hostIsPremiere = %d\n", parameters->hostIsPremiere);
  Check((parameters->hostIsPremiere != 0) == premiere, "hostIsPremiere as wanted");

  host.Wire();
  host.SetImage(test_host::MakeImage(8, 8, 1));
  std::int16_t started = host.Run(kModeAnalyze);
  Check(started == kResultOk, "the run answers 0");
  std::printf("pixel requests = %d\n", host.requests);
  Check(premiere ? host.requests == 0 : host.requests > 0,
        premiere ? "no pass in the 'PrMr' host" : "the pass ran in another host");
  std::printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
