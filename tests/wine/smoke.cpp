// The module loads under Wine and exports its entry point.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "contract/host_interface.h"

TEST(ModuleLoad, ExportsEntryPoint) {
  std::string path = std::string(getenv("ORVANE_DIST_WIN")) + "\\Orvane.8bf";
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "ENTRYPOINT"), nullptr);
  FreeLibrary(module);
}
