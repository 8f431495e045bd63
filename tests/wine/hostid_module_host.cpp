// A test host of our own that loads the real module, lets it make its
// parameters (selector 1, no handle services, so the module uses handles of
// its own) and checks the hostIsPremiere flag it recorded:
//   hostid_module_host 1|0
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/host_interface.h"
#include "shell/plugin_data.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int wanted = std::atoi(argv[1]);
  const char* dist = std::getenv("ORVANE_DIST_WIN");
  if (dist == nullptr) return 2;
  std::string path = std::string(dist) + "\\Orvane.8bf";
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    std::printf("FAIL cannot load %s\n", path.c_str());
    return 1;
  }
  auto entry = reinterpret_cast<EntryPointProc>(GetProcAddress(module, "ENTRYPOINT"));
  if (entry == nullptr) {
    std::printf("FAIL no ENTRYPOINT\n");
    return 1;
  }

  FilterRecord record{};
  PlatformData platform{nullptr};
  record.platformData = &platform;
  std::intptr_t data = 0;
  std::int16_t result = 1;
  entry(kSelectorParameters, &record, &data, &result);

  int failures = 0;
  auto check = [&failures](bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
  };
  check(result == kResultOk, "Parameters answers 0");
  check(record.parameters != nullptr && *record.parameters != nullptr, "parameters made");
  if (failures == 0) {
    const auto* parameters = static_cast<const FilterParameters*>(*record.parameters);
    check(parameters->mode == kModeAnalyze && parameters->rowsPerPass == 1 &&
              parameters->runWhole == 0 && parameters->entireImage == 0,
          "defaults");
    std::printf("hostIsPremiere = %d\n", parameters->hostIsPremiere);
    check((parameters->hostIsPremiere != 0) == (wanted != 0), "hostIsPremiere as wanted");
  }
  std::printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
