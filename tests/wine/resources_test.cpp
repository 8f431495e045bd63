// The resources as the built module carries them: the property list, the
// scripting terminology, the dialog template and the strings, read back from
// dist/Orvane.8bf loaded as data.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Mapped as a data file, the module runs no entry code, so its handle serves the resource calls
// here and not calls into its exports. The caller owns the handle and gives it back with
// FreeLibrary.
HMODULE LoadModuleAsData() {
  std::string path = std::string(getenv("ORVANE_DIST_WIN")) + "\\Orvane.8bf";
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// Copies the resource out of the mapped module, so the result stays valid after FreeLibrary. An
// absent resource gives an empty vector, which callers have to check before reading fields from
// it.
std::vector<std::uint8_t> ResourceBytes(HMODULE module, const char* type, LPCSTR name) {
  HRSRC found = FindResourceExA(module, type, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
  if (bytes == nullptr) return {};
  return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(module, found));
}

// Reads the little-endian fields of a resource in order; a read past the end
// marks the reader failed and yields zeros.
struct Reader {
  // A reference, not a copy: the vector has to outlive the reader.
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool failed = false;

  bool Take(std::size_t n) {
    // Comparing n with what is left, after ruling out at beyond the end, keeps the unsigned
    // arithmetic from wrapping. A failure leaves at unmoved and is sticky: with 2 bytes left, U32
    // fails, and a later U8 yields 0 too although a byte is there.
    if (failed || at > bytes.size() || bytes.size() - at < n) {
      failed = true;
      return false;
    }
    at += n;
    return true;
  }
  std::uint32_t Little(std::size_t n) {
    if (!Take(n)) return 0;
    std::uint32_t value = 0;
    // Take has already moved at past the field, so the field starts at at - n. Bytes 22 01 (hex)
    // give 0x22 | 0x01 << 8 = 0x0122. The 32-bit result limits n to 4.
    for (std::size_t i = 0; i < n; ++i) value |= std::uint32_t{bytes[at - n + i]} << (8 * i);
    return value;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Little(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Little(2)); }
  std::uint32_t U32() { return Little(4); }
  // The next n bytes as they stand.
  std::string Bytes(std::size_t n) {
    if (!Take(n)) return "";
    return std::string(reinterpret_cast<const char*>(bytes.data() + at - n), n);
  }
  // A four-character code: its bytes stand reversed, so the text reads in
  // order only from the last byte back to the first.
  std::string Code() {
    // Stored "MIB8" comes back as "8BIM"; after a failed read the result is an empty string.
    std::string stored = Bytes(4);
    return std::string(stored.rbegin(), stored.rend());
  }
  // One length byte, then that many characters. No padding is skipped, so an empty string takes
  // exactly one byte.
  std::string PString() { return Bytes(U8()); }
  std::wstring WideString() {
    // The terminating zero is consumed but not stored. Since a read past the end also yields zero,
    // the loop ends on a truncated resource as well.
    std::wstring text;
    while (wchar_t c = static_cast<wchar_t>(U16())) text += c;
    return text;
  }
  // Alignment counts from the start of the resource: at 42 moves to 44, while 44 stays. Testing
  // failed is what ends the loop at the end of the data, because a failed Take no longer moves at.
  void AlignTo4() {
    while (!failed && at % 4 != 0) Take(1);
  }
};

class Resources : public ::testing::Test {
 protected:
  // A failed assertion here makes the framework skip the test body but still run TearDown, hence
  // the null check there.
  void SetUp() override {
    module = LoadModuleAsData();
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    if (module != nullptr) FreeLibrary(module);
  }
  HMODULE module = nullptr;
};

struct Property {
  std::string key;
  std::string data;  // exactly the data length's bytes, padding included
};

TEST_F(Resources, PropertyListHoldsTheEightPropertiesInOrder) {
  std::vector<std::uint8_t> pipl = ResourceBytes(module, "PIPL", MAKEINTRESOURCEA(16000));
  // The 10-byte header, eight 16-byte property headers and 4 + 12 + 8 + 4 + 12 + 4 + 112 + 28 =
  // 184 bytes of data add up to 322.
  ASSERT_EQ(pipl.size(), 322u);
  Reader r{pipl};
  EXPECT_EQ(r.U16(), 1u);
  EXPECT_EQ(r.U32(), 0u);
  ASSERT_EQ(r.U32(), 8u);
  ASSERT_EQ(r.at, 10u);  // the first property starts here

  std::vector<Property> properties;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(r.Code(), "8BIM");
    std::string key = r.Code();
    EXPECT_EQ(r.U32(), 0u) << key;
    std::uint32_t length = r.U32();
    // The stored length counts the padding, so the next property follows directly and no alignment
    // step belongs here. The name, for example, is 1 + 9 + 2 = 12 bytes.
    properties.push_back({key, r.Bytes(length)});
  }
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.at, pipl.size()) << "nothing follows the eighth property";

  using namespace std::string_literals;
  const std::string enable =
      "in (PSHOP_ImageMode, GrayScaleMode, RGBMode,CMYKMode, HSLMode, HSBMode, "
      "MultichannelMode,DuotoneMode, LabMode)";
  // Checks the test's own literal: 110 characters and the two zeros added below make 112, a
  // multiple of 4.
  ASSERT_EQ(enable.size(), 110u);
  // The s suffix keeps the zeros inside the data; a plain literal would be cut at its first zero
  // when converted to std::string.
  const Property expected[] = {
      {"kind", "MFB8"},  // '8BFM', stored reversed
      {"name", "\x09Orvane...\0\0"s},
      {"catg", "\x03ZEV\0\0\0\0"s},
      {"vers", "\0\0\x04\0"s},
      {"wx86", "ENTRYPOINT\0\0"s},
      {"mode", "\x10\0\0\0"s},
      {"enbl", enable + "\0\0"s},
      {"fici", "\4\4\7\0\4\4\x0F\0\4\4\x0F\0\4\4\7\0\4\4\x0F\0\4\4\7\0\4\4\x0F\0"s},
  };
  ASSERT_EQ(properties.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(properties[i].key, expected[i].key) << "property " << i;
    EXPECT_EQ(properties[i].data, expected[i].data) << expected[i].key;
  }
}

TEST_F(Resources, ScriptingTerminologyReadsBackFieldByField) {
  std::vector<std::uint8_t> aete = ResourceBytes(module, "AETE", MAKEINTRESOURCEA(16000));
  ASSERT_FALSE(aete.empty());
  Reader r{aete};
  EXPECT_EQ(r.U16(), 1u);
  EXPECT_EQ(r.U8(), 1u);  // version 1.0
  EXPECT_EQ(r.U8(), 0u);
  EXPECT_EQ(r.U16(), 0u);  // English
  EXPECT_EQ(r.U16(), 0u);  // Roman
  // The counts are asserted rather than expected, since the reads after them assume exactly that
  // many entries.
  ASSERT_EQ(r.U16(), 1u);  // one suite

  EXPECT_FALSE(r.PString().empty());  // the vendor line
  EXPECT_EQ(r.PString(), "ZEV plug-ins");
  EXPECT_EQ(r.Code(), "KWZ3");
  EXPECT_EQ(r.U16(), 1u);
  EXPECT_EQ(r.U16(), 1u);
  ASSERT_EQ(r.U16(), 1u);  // one event

  EXPECT_EQ(r.PString(), "Orvane");
  EXPECT_EQ(r.PString(), "image analysis module");
  EXPECT_EQ(r.Code(), "KWZ3");
  EXPECT_EQ(r.Code(), "KWZ3");
  EXPECT_EQ(r.Code(), "null");
  EXPECT_EQ(r.PString(), "");
  EXPECT_EQ(r.U16(), 0x0000u);
  EXPECT_EQ(r.Code(), "#ImR");
  EXPECT_EQ(r.PString(), "");
  EXPECT_EQ(r.U16(), 0xB000u);
  ASSERT_EQ(r.U16(), 3u);

  struct Parameter {
    const char* name;
    const char* key;
    const char* type;
    const char* description;
    std::uint16_t flags;
  };
  const Parameter parameters[] = {
      {"amount", "Amnt", "doub", "dissolve amount", 0x0000},
      {"disposition", "disP", "mooD", "dissolve disposition", 0x2000},
      {"entire image", "entI", "bool", "filter entire image", 0x0000},
  };
  for (const Parameter& p : parameters) {
    EXPECT_EQ(r.PString(), p.name);
    EXPECT_EQ(r.Code(), p.key) << p.name;
    EXPECT_EQ(r.Code(), p.type) << p.name;
    EXPECT_EQ(r.PString(), p.description);
    EXPECT_EQ(r.U16(), p.flags) << p.name;
  }

  EXPECT_EQ(r.U16(), 0u);  // classes
  EXPECT_EQ(r.U16(), 0u);  // comparison operators
  ASSERT_EQ(r.U16(), 1u);  // enumerations
  // The same code as the type of the "disposition" parameter above, which ties that parameter to
  // this enumeration.
  EXPECT_EQ(r.Code(), "mooD");
  ASSERT_EQ(r.U16(), 3u);
  const char* enumerators[][3] = {{"Analyze", "mox2", "red-faced"},
                                  {"Apply", "mox3", "green with envy"},
                                  {"Apply All", "mox4", "blue with sadness"}};
  for (const auto& e : enumerators) {
    EXPECT_EQ(r.PString(), e[0]);
    EXPECT_EQ(r.Code(), e[1]);
    EXPECT_EQ(r.PString(), e[2]);
  }
  // Reads past the end yield zeros and would satisfy the checks for 0, so only this flag reveals a
  // resource that is too short; the position check after it catches one that is too long.
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.at, aete.size()) << "nothing follows the enumeration";
}

TEST_F(Resources, DialogTemplateIsTheClassicFormWithElevenControls) {
  std::vector<std::uint8_t> dialog = ResourceBytes(module, MAKEINTRESOURCEA(5), "ORVANEPARAM");
  ASSERT_FALSE(dialog.empty());
  Reader r{dialog};
  EXPECT_EQ(r.U32(), 0x80C000C0u);  // a DLGTEMPLATEEX would start with 1, 0xFFFF
  EXPECT_EQ(r.U32(), 0u);           // no extended style
  ASSERT_EQ(r.U16(), 11u);
  EXPECT_EQ(r.U16(), 34u);
  EXPECT_EQ(r.U16(), 40u);
  EXPECT_EQ(r.U16(), 147u);
  EXPECT_EQ(r.U16(), 130u);
  EXPECT_EQ(r.U16(), 0u);  // no menu
  EXPECT_EQ(r.U16(), 0u);  // default class
  EXPECT_EQ(r.WideString(), L"");
  // The point size and font name are present only because the style has the DS_SETFONT bit (0x40)
  // set.
  EXPECT_EQ(r.U16(), 8u);
  EXPECT_EQ(r.WideString(), L"MS Sans Serif");

  // The ordinals of the predefined button and static classes; 0xFFFF is -1 in 16 bits, the id of
  // controls that are never addressed.
  constexpr std::uint16_t kButton = 0x80, kStatic = 0x82, kNoId = 0xFFFF;
  struct Control {
    std::uint16_t id;
    std::uint16_t classOrdinal;
    const wchar_t* text;
    std::int16_t x, y, w, h;
    std::uint32_t style;
  };
  const Control controls[] = {
      {1, kButton, L"OK", 54, 59, 35, 14, 0x50014001},
      {2, kButton, L"&Cancel", 54, 41, 35, 14, 0x50014000},
      {3, kButton, L"", 42, 22, 8, 8, 0x50034F24},
      {4, kButton, L"", 91, 22, 8, 8, 0x50034F04},
      {kNoId, kStatic, nullptr, 0, 77, 145, 43, 0x50020001},
      {kNoId, kStatic, L"Analyze", 29, 10, 35, 10, 0x50020001},
      {kNoId, kStatic, L"Apply", 80, 10, 33, 10, 0x50020001},
      {kNoId, kStatic, L"<", 28, 20, 8, 10, 0x50020002},
      {kNoId, kStatic, L"<", 79, 20, 8, 10, 0x50020002},
      {kNoId, kStatic, L">", 56, 20, 8, 10, 0x50020000},
      {kNoId, kStatic, L">", 105, 20, 8, 10, 0x50020000},
  };
  for (const Control& c : controls) {
    // Each item starts on a 4-byte boundary, but the strings before it vary in length, so the gap
    // has to be skipped before the style is read.
    r.AlignTo4();
    EXPECT_EQ(r.U32(), c.style) << "control " << c.id;
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(static_cast<std::int16_t>(r.U16()), c.x);
    EXPECT_EQ(static_cast<std::int16_t>(r.U16()), c.y);
    EXPECT_EQ(static_cast<std::int16_t>(r.U16()), c.w);
    EXPECT_EQ(static_cast<std::int16_t>(r.U16()), c.h);
    EXPECT_EQ(r.U16(), c.id);
    // 0xFFFF announces that a class ordinal follows; any other value would begin a class name.
    EXPECT_EQ(r.U16(), 0xFFFFu) << "predefined class";
    EXPECT_EQ(r.U16(), c.classOrdinal);
    std::wstring text = r.WideString();
    // A null text marks the long label, of which only the beginning is compared. If the label is
    // shorter than that, substr returns what there is and the comparison fails.
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    } else {
      const std::wstring start = L"Orvane - Beta 1.1\nAn image analysis and synthesis tool.\n";
      EXPECT_EQ(text.substr(0, start.size()), start);
    }
    EXPECT_EQ(r.U16(), 0u);  // no creation data
  }
  EXPECT_FALSE(r.failed);
}

TEST_F(Resources, AboutTextAndEmptyCaption) {
  // The same buffers and limits as the about box.
  char text[256] = {};
  // The count given includes the terminator, so at most 254 characters arrive, and the returned
  // length leaves the terminator out.
  int length = LoadStringA(module, 16000, text, 255);
  const std::string about(text, length);
  const std::string start = "Orvane\n\nVersion 1.1 Release \n";
  EXPECT_EQ(about.substr(0, start.size()), start);
  EXPECT_LE(about.size(), 254u);
  const std::size_t lastLine = about.rfind('\n');
  // Without this check, npos + 1 would wrap to 0 and the comparison would look at the start of the
  // text.
  ASSERT_NE(lastLine, std::string::npos);
  EXPECT_EQ(about.compare(lastLine + 1, 22, "Image analysis module."), 0) << about;
  // The whole string came in: the resource holds no more than was loaded.
  char larger[1024] = {};
  // A longer string would have been cut silently at 254 characters above; the roomier buffer would
  // then return a larger length.
  EXPECT_EQ(LoadStringA(module, 16000, larger, sizeof larger), length);

  char caption[60];
  std::memset(caption, 0, sizeof caption);
  // LoadStringA returns 0 for an empty string and for an absent one alike, so this accepts both;
  // the cleared buffer reads as empty either way.
  EXPECT_EQ(LoadStringA(module, 16001, caption, 60), 0);
  EXPECT_STREQ(caption, "");
}

}  // namespace
