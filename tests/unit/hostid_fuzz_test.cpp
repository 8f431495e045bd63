// A short, deterministic fuzz run of QueryHostVersion: mutated and random
// version blocks, reported sizes that do not match what is read, all under
// the sanitizers. The full harness lives with the fuzzers; this keeps the
// main paths honest on every test run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hostid/host_version_query.h"
#include "tests/support/version_block.h"

namespace {

namespace vb = versionblock;

std::vector<std::uint8_t> Seed(std::mt19937& random, bool wide) {
  static const char* names[] = {"Adobe Premiere", "PM6", "Photoshp", "", "Adobe Premiere Pro"};
  static const char* versions[] = {"5.1", "5.52", "6.0.1", "", "4", "-3", "99999999999.9"};
  vb::VersionResource resource = vb::HostResource(names[random() % 5], versions[random() % 7]);
  resource.wide = wide;
  if (random() % 3 == 0) resource.translation.reset();
  if (random() % 4 == 0) resource.fixed.reset();
  if (random() % 3 == 0) resource.stringTables[0].strings[0].terminated = false;
  return vb::LoadedVersionBlock(vb::BuildVersionResource(resource));
}

void Mutate(std::mt19937& random, std::vector<std::uint8_t>& block) {
  static const std::string keys[] = {"InternalName", "FileVersion", std::string("\0\0", 2)};
  int edits = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = block.empty() ? 0 : random() % block.size();
    switch (random() % 5) {
      case 0:
        if (!block.empty()) block[at] = static_cast<std::uint8_t>(random());
        break;
      case 1:
        if (!block.empty()) block[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 2: {  // a key where it does not belong, maybe at the very end
        const std::string& key = keys[random() % 3];
        std::size_t where = random() % 2 == 0 ? block.size() : at;
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(where), key.begin(), key.end());
        break;
      }
      case 3:
        block.resize(random() % (block.size() + 1));
        break;
      default:
        if (block.size() > 1) block[at & ~std::size_t{1}] = 0xFF;  // a length word
        break;
    }
  }
}

}  // namespace

TEST(HostVersionFuzz, MutatedAndRandomBlocks) {
  std::mt19937 random(20261222);
  vb::FakeVersionSystem system;
  for (int iteration = 0; iteration < 4000; ++iteration) {
    std::vector<std::uint8_t> block;
    if (iteration % 10 == 9) {
      block.resize(random() % 600);
      for (auto& b : block) b = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
    } else {
      block = Seed(random, iteration % 3 != 0);
      Mutate(random, block);
    }
    system = vb::FakeVersionSystem{};
    system.loaded = block;
    // Sometimes the size the system reports is not what it then reads.
    if (random() % 4 == 0) system.reportedSize = static_cast<std::uint32_t>(random() % 700);
    HostVersionInfo info{};
    ASSERT_EQ(QueryHostVersion(&info, vb::FakeVersionApi(&system)), 0) << iteration;
    ASSERT_EQ(info.reserved, 0) << iteration;
    ASSERT_TRUE(info.hostKind == 0 || (info.hostKind >= 10 && info.hostKind <= 12)) << iteration;
  }
}
