// The tests' version blocks against the real version API: a test host reads
// its own resource with GetFileVersionInfoA and VerQueryValueA and finds
// exactly the block, values and lengths that the builder and reader of
// tests/support give for the same resource, so the native tests run on what
// the system really hands out.
//   hostid_layout_test resource-compiler|raw-search
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/hostid_hosts.h"

namespace {

std::string layout;

std::vector<std::uint8_t> OwnVersionBlock() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  std::vector<std::uint8_t> block(size);
  if (size == 0 || !GetFileVersionInfoA(path, handle, size, block.data())) block.clear();
  return block;
}

}  // namespace

TEST(VersionBlockLayout, BuilderAndReaderMatchTheSystem) {
  versionblock::VersionResource resource = layout == "raw-search"
                                        ? RawSearchHost()
                                        : ResourceCompilerHost("Adobe Premiere", "5.1");
  std::vector<std::uint8_t> real = OwnVersionBlock();
  std::vector<std::uint8_t> built =
      versionblock::LoadedVersionBlock(versionblock::BuildVersionResource(resource));
  ASSERT_EQ(real.size(), built.size());
  ASSERT_EQ(real, built);

  const char* paths[] = {
      "\\",
      "\\VarFileInfo\\Translation",
      "\\StringFileInfo\\040904e4\\InternalName",
      "\\StringFileInfo\\040904E4\\FileVersion",
      "\\StringFileInfo\\040904e4\\CompanyName",
      "\\StringFileInfo\\04090000\\InternalName",
      "\\StringFileInfo\\040904e4\\Nothing",
  };
  for (const char* path : paths) {
    void* realValue = nullptr;
    UINT realLength = 0;
    BOOL realFound = VerQueryValueA(real.data(), path, &realValue, &realLength);
    void* builtValue = nullptr;
    std::uint32_t builtLength = 0;
    bool builtFound = versionblock::QueryVersionBlock(
        built.data(), static_cast<std::uint32_t>(built.size()), path, &builtValue, &builtLength);
    ASSERT_EQ(realFound != 0, builtFound) << path;
    if (!builtFound) continue;
    EXPECT_EQ(static_cast<std::uint8_t*>(realValue) - real.data(),
              static_cast<std::uint8_t*>(builtValue) - built.data())
        << path;
    EXPECT_EQ(realLength, builtLength) << path;
  }
  // The 8-bit copies went to the same places.
  EXPECT_EQ(real, built);
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) layout = argv[1];
  return RUN_ALL_TESTS();
}
