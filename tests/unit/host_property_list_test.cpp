// The property list reader, natively under the sanitizers: what is there is
// read, and a damaged list is refused without a byte read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/property_list.h"

namespace {

// A property list is the module's to write; a damaged one is refused, and
// nothing past its end is read.
TEST(HostPropertyList, ReadsWhatIsThereAndRefusesDamage) {
  auto word = [](std::vector<std::uint8_t>* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto list = [&](std::uint32_t count, std::uint32_t claimed, std::size_t data) {
    std::vector<std::uint8_t> b = {1, 0};
    word(&b, 0);
    word(&b, count);
    word(&b, MakeFourCharCode('8', 'B', 'I', 'M'));
    word(&b, MakeFourCharCode('w', 'x', '8', '6'));
    word(&b, 0);
    word(&b, claimed);
    const char name[] = "Main";
    for (std::size_t i = 0; i < data; ++i) b.push_back(i < 4 ? static_cast<std::uint8_t>(name[i]) : 0);
    return b;
  };
  std::vector<std::uint8_t> good = list(1, 8, 8);
  PropertyList p = ParsePropertyList(good.data(), good.size());
  EXPECT_TRUE(p.valid);
  EXPECT_EQ(p.entryPoint, "Main");
  // A length that leaves out the padding still finds the next property.
  std::vector<std::uint8_t> unpadded = list(1, 5, 8);
  EXPECT_TRUE(ParsePropertyList(unpadded.data(), unpadded.size()).valid);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } damaged[] = {
      {"shorter than its header", std::vector<std::uint8_t>(good.begin(), good.begin() + 9)},
      {"a property past the end", list(2, 8, 8)},
      {"data past the end", list(1, 64, 8)},
      {"a count no list has", list(0x7FFFFFFF, 8, 8)},
  };
  for (const Case& c : damaged) {
    EXPECT_FALSE(ParsePropertyList(c.bytes.data(), c.bytes.size()).valid) << c.what;
  }
  // A name without its zero stops at the end of its data.
  std::vector<std::uint8_t> unended = list(1, 4, 4);
  EXPECT_EQ(ParsePropertyList(unended.data(), unended.size()).entryPoint, "Main");
}

TEST(HostPropertyList, ReadsEveryPropertyTheHostUses) {
  std::vector<std::uint8_t> b = {1, 0, 0, 0, 0, 0, 6, 0, 0, 0};
  auto property = [&b](const char (&key)[5], std::vector<std::uint8_t> data) {
    const std::uint8_t head[16] = {'M', 'I', 'B', '8', std::uint8_t(key[3]), std::uint8_t(key[2]),
                                   std::uint8_t(key[1]), std::uint8_t(key[0]), 0, 0, 0, 0,
                                   std::uint8_t(data.size()), 0, 0, 0};
    b.insert(b.end(), head, head + 16);
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4 != 2) b.push_back(0);  // padded from the list's own start
  };
  property("kind", {'M', 'F', 'B', '8'});
  property("name", {9, 'O', 'r', 'v', 'a', 'n', 'e', '.', '.', '.'});
  property("catg", {200, 'Z', 'E', 'V'});  // a length past its data is cut to the data
  property("vers", {0, 0, 4, 0});
  property("mode", {0x10, 0});
  std::vector<std::uint8_t> cases(28, 0);
  cases[4 * kCaseFlatImageWithSelection + 2] = kCaseWritesOutsideSelection;
  cases[4 * kCaseFlatImageWithSelection] = 1;
  property("fici", cases);
  PropertyList p = ParsePropertyList(b.data(), b.size());
  ASSERT_TRUE(p.valid);
  EXPECT_EQ(p.propertyCount, 6);
  EXPECT_EQ(p.kind, kKindFilter);
  EXPECT_EQ(p.name, "Orvane...");
  EXPECT_EQ(p.category, "ZEV");
  EXPECT_EQ(p.interfaceVersion, 0x00040000u);
  EXPECT_TRUE(SupportsRgb(p));
  EXPECT_EQ(CaseOf(p, kCaseFlatImageWithSelection).flags, kCaseWritesOutsideSelection);
  EXPECT_EQ(CaseOf(p, kCaseFlatImage).inputHandling, 0) << "a case it does not take";
  EXPECT_EQ(CodeText(p.kind), "8BFM");
  EXPECT_EQ(CodeText(0x41000142), "A??B");
}

}  // namespace
