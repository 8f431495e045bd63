// The whole identification, from a version block as a resource compiler
// writes it through QueryHostVersion to the packed answer and its cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostid/host_identification.h"
#include "hostid/host_identification_test_hooks.h"
#include "hostid/host_version_query.h"
#include "platform/platform_test_hooks.h"
#include "tests/support/version_block.h"

namespace {

namespace vb = versionblock;
constexpr FourCharCode Code(const char (&c)[5]) { return MakeFourCharCode(c[0], c[1], c[2], c[3]); }

class HostIdentifyTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHostIdentification(); }
  void TearDown() override {
    ResetHostIdentification();
    PlatformSetVersionApi(nullptr);
    PlatformFailFixedBlocks(0);
  }
  // Installs a host whose executable carries this resource.
  void Host(const vb::VersionResource& resource) { Host(vb::BuildVersionResource(resource)); }
  void Host(const std::vector<std::uint8_t>& resource) {
    system_.loaded = vb::LoadedVersionBlock(resource);
    PlatformSetVersionApi(vb::FakeVersionApi(&system_));
  }
  HostVersionInfo Query() {
    HostVersionInfo info{};
    EXPECT_EQ(QueryHostVersion(&info, vb::FakeVersionApi(&system_)), 0);
    return info;
  }
  vb::FakeVersionSystem system_;
};

vb::VersionResource WithOs(vb::VersionResource resource, std::uint32_t fileOS) {
  resource.fixed->fileOS = fileOS;
  return resource;
}

}  // namespace

TEST_F(HostIdentifyTest, AnswersForHostsAsTheyAreBuilt) {
  struct Case {
    const char* what;
    vb::VersionResource resource;
    FourCharCode asked;
    std::uint32_t answer;
  } cases[] = {
      {"5.1", vb::HostResource("Adobe Premiere", "5.1"), Code("PrMr"), 0x0510000C},
      {"5.1, other host", vb::HostResource("Adobe Premiere", "5.1"), Code("8BIM"), 0},
      {"5.52", vb::HostResource("Adobe Premiere", "5.52"), Code("PrMr"), 0x0552000C},
      {"lower case", vb::HostResource("adobe premiere", "5.1"), Code("PrMr"), 0x0510000C},
      {"longer name", vb::HostResource("Adobe Premiere Pro", "5.1"), Code("PrMr"), 0},
      {"PM6 as ALD5", vb::HostResource("PM6", "6.0"), Code("ALD5"), 0x0600000C},
      {"PM6 as ALD6", vb::HostResource("PM6", "6.0"), Code("ALD6"), 0x0600000C},
      {"PM6 as AD65", vb::HostResource("PM6", "6.0"), Code("AD65"), 0},
      {"Illustrator as ART3", vb::HostResource("Adobe Illustrator", "8"), Code("ART3"), 0x0800000C},
      {"Illustrator as ARTY", vb::HostResource("Adobe Illustrator", "8"), Code("ARTY"), 0x0800000C},
      {"translation 1009", vb::HostResource("Adobe Premiere", "5.1", 0x1009, 0x04E4), Code("PrMr"),
       0x0510000C},
      {"NT only", WithOs(vb::HostResource("Photoshp", "5.5"), 0x00040000), Code("8BIM"),
       0x0550000A},
      {"Windows 16", WithOs(vb::HostResource("Photoshp", "5.5"), 0x00000001), Code("8BIM"),
       0x0550000B},
      // Packed unsigned: a major of 128 or more, minor and fix spilling over.
      {"major 200", vb::HostResource("Adobe Premiere", "200.1"), Code("PrMr"), 0xC810000C},
      {"minor 17", vb::HostResource("Adobe Premiere", "1.170"), Code("PrMr"), 0x0110000C},
      {"major 255", vb::HostResource("Adobe Premiere", "255.099"), Code("PrMr"), 0xFF99000C},
  };
  for (const Case& c : cases) {
    ResetHostIdentification();
    Host(c.resource);
    std::uint32_t answer = IdentifyHost(c.asked);
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(IsKnownHostKind(answer), c.answer != 0) << c.what;
  }
}

TEST_F(HostIdentifyTest, TranslationPicksTheStringTable) {
  Host(vb::HostResource("PM5", "5.0", 0x1009, 0x04E4));
  HostVersionInfo info = Query();
  EXPECT_EQ(info.signature, Code("ALD5"));
  EXPECT_EQ(system_.queries[2], "\\StringFileInfo\\100904e4\\InternalName");

  // No translation: the table of language 0x0409, code page 0.
  vb::VersionResource resource = vb::HostResource("PM5", "5.0", 0x0409, 0);
  resource.translation.reset();
  Host(resource);
  EXPECT_EQ(Query().signature, Code("ALD5"));

  // A translation shorter than four bytes is not used.
  resource.translation = std::vector<std::uint8_t>{0x09, 0x10};
  Host(resource);
  EXPECT_EQ(Query().signature, Code("ALD5"));
  EXPECT_EQ(system_.queries.back(), "\\StringFileInfo\\04090000\\FileVersion");
}

TEST_F(HostIdentifyTest, RecordFieldsFromFixedInfo) {
  vb::VersionResource resource = vb::HostResource("Adobe Premiere", "5.1");
  resource.fixed->fileFlags = 0x2;
  Host(resource);
  HostVersionInfo info = Query();
  EXPECT_EQ(info.stage, 2);
  EXPECT_EQ(info.reserved, 0);
  EXPECT_EQ(info.hostKind, 12);

  resource.fixed.reset();  // no fixed information: a known name, yet no answer
  ResetHostIdentification();
  Host(resource);
  EXPECT_EQ(Query().signature, Code("PrMr"));
  EXPECT_EQ(IdentifyHost(Code("PrMr")), 0u);
}

TEST_F(HostIdentifyTest, ReadsOnceAndOnlyForSignaturesOfTheTable) {
  Host(vb::HostResource("Adobe Premiere", "5.1"));
  EXPECT_EQ(IdentifyHost(0), 0u);
  EXPECT_EQ(IdentifyHost(Code("XXXX")), 0u);
  EXPECT_EQ(system_.pathCalls, 0);

  EXPECT_EQ(IdentifyHost(Code("PrMr")), 0x0510000Cu);
  EXPECT_EQ(IdentifyHost(Code("8BIM")), 0u);
  EXPECT_EQ(IdentifyHost(Code("PrMr")), 0x0510000Cu);
  EXPECT_EQ(system_.pathCalls, 1);
  EXPECT_EQ(system_.readCalls, 1);
}

TEST_F(HostIdentifyTest, UnreadableHostsAnswerZeroAndAreAskedOnce) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> reportedSize;
    bool readFails;
    int failingBlocks;
    int readCalls;
  } cases[] = {
      {"no version resource", 0u, false, 0, 0},
      {"reading fails", std::nullopt, true, 0, 1},
      {"32768 bytes", 32768u, false, 0, 0},
      {"out of memory", std::nullopt, false, 1, 0},
  };
  for (const Case& c : cases) {
    ResetHostIdentification();
    system_ = vb::FakeVersionSystem{};
    Host(vb::HostResource("Adobe Premiere", "5.1"));
    system_.reportedSize = c.reportedSize;
    system_.readFails = c.readFails;
    PlatformFailFixedBlocks(c.failingBlocks);
    for (FourCharCode code : {Code("PrMr"), Code("8BIM"), Code("ALD5"), Code("PrMr")}) {
      EXPECT_EQ(IdentifyHost(code), 0u) << c.what;
    }
    EXPECT_EQ(system_.sizeCalls, 1) << c.what;
    EXPECT_EQ(system_.readCalls, c.readCalls) << c.what;
  }
  PlatformFailFixedBlocks(1);
  HostVersionInfo info{Code("PrMr"), 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(QueryHostVersion(&info, vb::FakeVersionApi(&system_)), kResultOutOfMemory);
  EXPECT_EQ(info.signature, 0u);
  EXPECT_EQ(info.hostKind, 0);
}

TEST_F(HostIdentifyTest, LargestReadableBlockAndCutPath) {
  vb::VersionResource resource = vb::HostResource("Adobe Premiere", "5.1");
  Host(resource);
  system_.loaded.resize(32767, 0);
  EXPECT_EQ(Query().signature, Code("PrMr"));

  // A path longer than 255 characters is cut, and comes back without a zero.
  system_.path = "C:\\" + std::string(300, 'd') + "\\host.exe";
  Query();
  EXPECT_EQ(system_.askedPath, system_.path.substr(0, 255));

  PlatformSetVersionApi(nullptr);
  EXPECT_EQ(IdentifyHost(Code("PrMr")), 0u);
}

TEST_F(HostIdentifyTest, RawSearchWhenTheStringLookupFails) {
  // The 16-bit layout keeps 8-bit texts; with no translation the lookup asks
  // for the 04090000 table, which is not there, and the raw search finds the
  // texts. Its split threshold is 9.
  vb::VersionResource resource = vb::HostResource("Adobe Premiere", "5.10");
  resource.wide = false;
  resource.translation.reset();
  Host(resource);
  EXPECT_EQ(IdentifyHost(Code("PrMr")), 0x0510000Cu);

  resource.stringTables[0].strings[1].value = "4";  // a value of one character
  HostVersionInfo info = (Host(resource), Query());
  EXPECT_EQ(info.signature, Code("PrMr"));
  EXPECT_EQ(info.majorVersion, 4);

  // UTF-16 texts are beyond the raw search.
  resource = vb::HostResource("Adobe Premiere", "5.1");
  resource.stringTables[0].key = "040704E4";
  Host(resource);
  EXPECT_EQ(Query().signature, 0u);
}

TEST_F(HostIdentifyTest, RawSearchStaysInsideTheBlock) {
  // Blocks of more than 255 bytes, so that zeros do not end the search; each
  // ends at a key or in a value without its zero. The block is allocated with
  // one byte more than its size, so the sanitizer sees any read beyond.
  struct Case {
    const char* what;
    std::size_t lead;  // zero bytes before the tail
    std::string tail;
    FourCharCode signature;
    int major;
  } cases[] = {
      {"InternalName at the end", 300, std::string("InternalName"), 0, 0},
      {"FileVersion at the end", 300, std::string("FileVersion"), 0, 0},
      {"name without zero", 300, std::string("InternalName\0\0\0\0Adobe Premiere", 30),
       Code("PrMr"), 0},
      {"name one byte on", 300, std::string("InternalName\0\0\0", 15), 0, 0},
      {"version without zero", 300, std::string("FileVersion\0" "7", 13), 0, 7},
      {"version cut at its start", 300, std::string("FileVersion\0", 12), 0, 0},
      // Zero bytes do not end the search in a block under 256 bytes either.
      {"small block", 4, std::string("InternalName\0\0\0\0PM5", 19), Code("ALD5"), 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> block(c.lead, 0);
    block.insert(block.end(), c.tail.begin(), c.tail.end());
    system_.loaded = block;
    HostVersionInfo info = Query();
    EXPECT_EQ(info.signature, c.signature) << c.what;
    EXPECT_EQ(info.majorVersion, c.major) << c.what;
  }
}
