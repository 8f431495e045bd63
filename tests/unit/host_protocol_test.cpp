// The host protocol's framing: every kind of request and answer comes back
// as it was written, frame after frame in one stream, and damaged frames are
// refused with a line that says what is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/protocol.h"

namespace {

// Builds requests and answers, turns them into bytes with Frame or straight into a MemoryStream,
// and reads them back to compare field by field. Further tests pin single bytes of the layout,
// feed hand-made frames, or damage a good frame at a known offset and look for a fragment of the
// error text. Those offsets follow from the sizes and text lengths that the builder functions
// choose, so a change to a builder can move the damage to another field.
constexpr std::uint32_t kApply = 0x6D6F7833;  // 'mox3'

HostRequest RunRequest(std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                       bool mask) {
  HostRequest r;
  r.kind = RequestKind::kRun;
  r.mode = kApply;
  r.showDialog = mask;  // any flag pattern will do
  r.width = width;
  r.height = height;
  r.planes = planes;
  r.pixels.resize(std::size_t{width} * height * planes);
  // The bytes run 0, 13, 26 and so on modulo 256, so byte 20 holds 260 - 256 = 4; a shifted or
  // reordered image does not compare equal.
  for (std::size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<std::uint8_t>(i * 13);
  if (mask) r.mask.assign(std::size_t{width} * height, 200);
  return r;
}

HostRequest Plain(RequestKind kind) {
  HostRequest r;
  r.kind = kind;
  return r;
}

HostRequest Share(int slot, const std::string& path) {
  HostRequest r = Plain(RequestKind::kShare);
  r.sharedSlot = slot;
  r.sharedPath = path;
  return r;
}

// A run whose pixels (and mask) lie in a shared slot: nothing follows it.
HostRequest SharedRun(int slot, bool mask) {
  // Only the size of this image matters: its 4000 * 3000 * 3 = 36,000,000 bytes are dropped again,
  // and the frame still has to name the full width, height and planes.
  HostRequest r = RunRequest(4000, 3000, 3, false);
  r.pixels.clear();
  r.sharedSlot = slot;
  r.hasMask = mask;
  return r;
}

HostAnswer Describe() {
  HostAnswer a;
  a.kind = RequestKind::kDescribe;
  // The damage offsets for a described answer count on these four bytes; a longer text would shift
  // every field behind it.
  a.resultText = "done";
  a.description = ModuleDescription{"C:\\filters\\Orvane.8bf", "Orvane...", "ZEV", 0x00040000,
                                    "ENTRYPOINT", "/home/u/.wine/dosdevices/c:/e11hh33"};
  return a;
}

HostAnswer SomeAnswer(bool pixels) {
  HostAnswer a;
  a.kind = RequestKind::kRun;
  a.result = -30101;
  a.selector = 3;
  a.recordedMode = kApply;
  a.resultText = "nothing selected";
  a.hostError = pixels ? "" : "the host could not";
  a.description.name = "日本";  // any answer may carry fields; a describe's do
  a.description.interfaceVersion = 0x00040001;
  // Without pixels the size stays at its default, since a frame that gives a size without planes
  // is refused.
  if (pixels) {
    a.width = 3;
    a.height = 2;
    a.planes = 4;
    a.pixels.assign(24, 7);
  }
  return a;
}

// A field left out here is not checked by the round trip, so a new member of the request needs its
// own line. The checks go on after a mismatch, which lists every differing field in one run.
void ExpectSame(const HostRequest& a, const HostRequest& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.showDialog, b.showDialog);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.planes, b.planes);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.mask, b.mask);
  EXPECT_EQ(a.hasMask, b.hasMask);
  EXPECT_EQ(a.sharedSlot, b.sharedSlot);
  EXPECT_EQ(a.sharedPath, b.sharedPath);
}

void ExpectSame(const HostAnswer& a, const HostAnswer& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(a.selector, b.selector);
  EXPECT_EQ(a.recordedMode, b.recordedMode);
  EXPECT_EQ(a.resultText, b.resultText);
  EXPECT_EQ(a.hostError, b.hostError);
  EXPECT_EQ(a.description.module, b.description.module);
  EXPECT_EQ(a.description.name, b.description.name);
  EXPECT_EQ(a.description.category, b.description.category);
  EXPECT_EQ(a.description.interfaceVersion, b.description.interfaceVersion);
  EXPECT_EQ(a.description.entryPoint, b.description.entryPoint);
  EXPECT_EQ(a.description.statisticsFile, b.description.statisticsFile);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.planes, b.planes);
  EXPECT_EQ(a.pixels, b.pixels);
  // Tells an answer whose pixels lie elsewhere from one that merely lost them; both have an empty
  // pixels vector.
  EXPECT_EQ(a.pixelsInPlace, b.pixelsInPlace);
}

std::vector<std::uint8_t> Frame(const HostRequest& r) {
  MemoryStream s;
  // A fatal assertion cannot be used in a function that returns a value, so a failed write is
  // recorded and the bytes so far are still returned.
  EXPECT_TRUE(WriteRequest(MemoryWriter(&s), r));
  return s.bytes;
}

std::vector<std::uint8_t> Frame(const HostAnswer& a) {
  MemoryStream s;
  EXPECT_TRUE(WriteAnswer(MemoryWriter(&s), a));
  return s.bytes;
}

void Put32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t v) {
  // Lowest byte first, whatever the machine's own order: 30001 is 0x7531 and is stored as 0x31,
  // 0x75, 0, 0. The four bytes must already exist, because nothing is grown.
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(HostProtocol, EveryKindComesBackAsWrittenFrameAfterFrame) {
  HostRequest masked = RunRequest(5, 3, 3, true);
  // RunRequest fills the mask bytes but not this flag, while the reader sets it for a frame that
  // carries a mask; without this line the comparison would fail.
  masked.hasMask = true;
  const HostRequest requests[] = {masked,
                                  RunRequest(2, 7, 4, false),
                                  Share(3, "/proc/77/fd/5"),
                                  SharedRun(3, true),
                                  SharedRun(0, false),
                                  Share(0, ""),
                                  Plain(RequestKind::kAbout),
                                  Plain(RequestKind::kDescribe),
                                  Plain(RequestKind::kStop),
                                  Plain(RequestKind::kQuit)};
  MemoryStream stream;
  for (const HostRequest& r : requests) ASSERT_TRUE(WriteRequest(MemoryWriter(&stream), r));
  ByteReader in = MemoryReader(&stream);
  std::string error;
  for (const HostRequest& r : requests) {
    // A fresh object for each frame, so a value left from the frame before cannot pass for one
    // that was read.
    HostRequest read;
    ASSERT_EQ(ReadRequest(in, &read, &error), FrameStatus::kOk) << error;
    ExpectSame(read, r);
  }
  HostRequest none;
  // Running out of bytes exactly between two frames is an ordinary end, not a broken frame. It
  // also shows that the reads above together took every byte written.
  EXPECT_EQ(ReadRequest(in, &none, &error), FrameStatus::kEnd);

  HostAnswer inPlace = SomeAnswer(true);
  // The size stays while the pixels go, so the frame itself has to say that no image bytes follow;
  // otherwise the reader would take the next answer for pixels.
  inPlace.pixels.clear();
  inPlace.pixelsInPlace = true;
  HostAnswer partly = Describe();
  // An empty text and a version of 0 are not sent as fields, so the reader has to arrive at the
  // same values by leaving its defaults alone.
  partly.description.category.clear();
  partly.description.interfaceVersion = 0;
  const HostAnswer answers[] = {SomeAnswer(true), SomeAnswer(false), inPlace, Describe(), partly,
                                HostAnswer{}};
  MemoryStream back;
  for (const HostAnswer& a : answers) ASSERT_TRUE(WriteAnswer(MemoryWriter(&back), a));
  ByteReader answersIn = MemoryReader(&back);
  for (const HostAnswer& a : answers) {
    HostAnswer read;
    ASSERT_EQ(ReadAnswer(answersIn, &read, &error), FrameStatus::kOk) << error;
    ExpectSame(read, a);
  }
  HostAnswer noAnswer;
  EXPECT_EQ(ReadAnswer(answersIn, &noAnswer, &error), FrameStatus::kEnd);
}

TEST(HostProtocol, TheRequestHeaderLiesAsDocumented) {
  std::vector<std::uint8_t> bytes = Frame(RunRequest(2, 1, 3, true));
  // In order: the magic, version 2, kind 1, the mode with its lowest byte first, the dialog and
  // mask flags, two bytes for sharing, then width 2, height 1 and planes 3. Behind it lie 2 * 1 *
  // 3 = 6 pixel bytes and 2 * 1 = 2 mask bytes.
  const std::uint8_t header[32] = {'O', 'R', 'V', 'Q', 2, 0, 0, 0, 1, 0, 0, 0,
                                   0x33, 0x78, 0x6F, 0x6D, 1, 1, 0, 0, 2, 0, 0, 0,
                                   1, 0, 0, 0, 3, 0, 0, 0};
  ASSERT_EQ(bytes.size(), 32u + 6 + 2);
  EXPECT_EQ(std::memcmp(bytes.data(), header, 32), 0);

  std::vector<std::uint8_t> shared = Frame(SharedRun(2, true));
  // The header stands alone, as the pixels lie in the slot. Byte 17 says there is a mask, byte 18
  // that the run is shared, and byte 19 names the slot.
  ASSERT_EQ(shared.size(), 32u);
  EXPECT_EQ(shared[17], 1);
  EXPECT_EQ(shared[18], 1);
  EXPECT_EQ(shared[19], 2);
  std::vector<std::uint8_t> share = Frame(Share(1, "/a"));
  const std::uint8_t shareHead[16] = {'O', 'R', 'V', 'Q', 2, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0};
  // A share puts its slot where a run has its mode, and the path follows the header as a 32-bit
  // length and its bytes: 4 + 2 for "/a".
  ASSERT_EQ(share.size(), 32u + 4 + 2);
  EXPECT_EQ(std::memcmp(share.data(), shareHead, 16), 0);
  EXPECT_EQ(share[32], 2);
  EXPECT_EQ(share[36], '/');
  // Room for the image and the mask behind it: 4 * 2 * 3 = 24 bytes, then one byte for each of the
  // 4 * 2 pixels.
  EXPECT_EQ(SharedBytes(4, 2, 3, true), 24u + 8);
}

// A describe answer's fields are a tag and a text each, the interface
// version a 32-bit number; only the fields that say something are sent.
TEST(HostProtocol, TheDescriptionLiesAsDocumented) {
  HostAnswer a;
  a.kind = RequestKind::kDescribe;
  a.description.name = "Orv";
  a.description.interfaceVersion = 0x00040001;
  std::vector<std::uint8_t> bytes = Frame(a);
  const std::uint8_t fields[] = {'n', 'a', 'm', 'e', 3, 0, 0, 0, 'O', 'r', 'v',
                                 'i', 'n', 't', 'f', 4, 0, 0, 0, 1, 0, 4, 0};
  // After the 40 header bytes come two empty texts, each only a 4-byte length of 0, which puts the
  // first field at byte 48. The name takes 4 + 4 + 3 bytes and the version 4 + 4 + 4.
  ASSERT_EQ(bytes.size(), 40u + 8 + sizeof fields);
  EXPECT_EQ(bytes[32], 2) << "two fields";
  EXPECT_EQ(std::memcmp(bytes.data() + 48, fields, sizeof fields), 0);
}

// A later host may say more: a field this side does not know is passed over
// wherever it lies, and the ones it knows are read in any order.
TEST(HostProtocol, FieldsItDoesNotKnowArePassedOver) {
  // Laid out by hand, because the tags 'host' and 'new!' have no member in HostAnswer that a
  // writer could take them from.
  std::vector<std::uint8_t> bytes = {'O', 'R', 'V', 'A', 2, 0, 0, 0, 3, 0, 0, 0};
  bytes.resize(40, 0);
  // The field count includes the unknown ones: two known and two unknown, the last of them with an
  // empty text.
  bytes[32] = 4;
  bytes.insert(bytes.end(), 8, 0);  // the result in words and the host error, empty
  const std::uint8_t fields[] = {'e', 'n', 't', 'r', 2, 0, 0, 0, 'E', 'P',
                                 'h', 'o', 's', 't', 3, 0, 0, 0, 'a', 'b', 'c',
                                 'i', 'n', 't', 'f', 4, 0, 0, 0, 0, 0, 5, 0,
                                 'n', 'e', 'w', '!', 0, 0, 0, 0};
  bytes.insert(bytes.end(), fields, fields + sizeof fields);
  MemoryStream stream{bytes, 0};
  HostAnswer read;
  std::string error;
  ASSERT_EQ(ReadAnswer(MemoryReader(&stream), &read, &error), FrameStatus::kOk) << error;
  // The unknown field at the very end must be consumed too, or its bytes would be read as the
  // start of the next frame.
  EXPECT_EQ(stream.at, bytes.size());
  EXPECT_EQ(read.description.entryPoint, "EP");
  EXPECT_EQ(read.description.interfaceVersion, 0x00050000u);
  EXPECT_EQ(read.description.name, "");
}

TEST(HostProtocol, AnAnswersPixelsAreReadIntoTheBufferGivenWhenTheyFitExactly) {
  HostAnswer a = SomeAnswer(true);
  MemoryStream stream{Frame(a), 0};
  // Filled with 1 where the answer's pixels are 7, so the comparison below proves that the bytes
  // were really written here.
  std::vector<std::uint8_t> buffer(24, 1);
  HostAnswer read;
  std::string error;
  ASSERT_EQ(ReadAnswer(MemoryReader(&stream), &read, &error, buffer.data(), buffer.size()),
            FrameStatus::kOk)
      << error;
  EXPECT_TRUE(read.pixelsInPlace);
  EXPECT_TRUE(read.pixels.empty());
  EXPECT_EQ(buffer, a.pixels);
  // Another size goes into the answer itself.
  stream.at = 0;
  // One byte short of the 24 needed. The same answer object is read into again, so the reader also
  // has to clear the pixelsInPlace it set the first time, and it may not touch this buffer at all.
  std::vector<std::uint8_t> small(23, 1);
  ASSERT_EQ(ReadAnswer(MemoryReader(&stream), &read, &error, small.data(), small.size()),
            FrameStatus::kOk);
  EXPECT_FALSE(read.pixelsInPlace);
  EXPECT_EQ(read.pixels, a.pixels);
  EXPECT_EQ(small, std::vector<std::uint8_t>(23, 1));
}

struct Damage {
  const char* what;
  std::size_t offset;   // where a 32-bit value is written; or the length kept
  std::uint32_t value;
  bool cut;             // keep only offset bytes instead
  // A fragment that must occur somewhere in the error, so the wording around it is free to change.
  const char* says;
};

// frame with d done to it.
std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> frame, const Damage& d) {
  // The frame was passed by value, so the good one stays whole for the next case.
  if (d.cut) {
    frame.resize(d.offset);
  } else {
    Put32(&frame, d.offset, d.value);
  }
  return frame;
}

// A damaged answer is broken, and the error says where.
void ExpectAnswerRefused(const std::vector<std::uint8_t>& good, const Damage& d) {
  MemoryStream stream{Damaged(good, d), 0};
  HostAnswer read;
  std::string error;
  EXPECT_EQ(ReadAnswer(MemoryReader(&stream), &read, &error), FrameStatus::kBroken) << d.what;
  EXPECT_NE(error.find(d.says), std::string::npos) << d.what << ": " << error;
}

TEST(HostProtocol, DamagedRequestsAreRefusedWithTheirReason) {
  const std::vector<std::uint8_t> good = Frame(RunRequest(4, 2, 3, true));
  // The good frame has 32 header bytes, 4 * 2 * 3 = 24 pixel bytes and 8 mask bytes, 64 in all.
  // Cut at 40 it keeps 8 bytes of the image, and cut at 60 it keeps 4 of the mask. The flag values
  // at 16 are four separate bytes, lowest first: 0x04010101 sets dialog, mask and shared, and
  // names slot 4.
  const Damage cases[] = {
      {"another magic", 0, 0x51565258, false, "not a frame of the host protocol"},
      {"another version", 4, 3, false, "protocol version 3"},
      {"kind 0", 8, 0, false, "unknown request kind 0"},
      {"kind 7", 8, 7, false, "unknown request kind 7"},
      {"a flag of 2", 16, 0x0102, false, "unknown flags"},
      {"reserved bytes set", 16, 0x00020101, false, "unknown flags"},
      {"a slot without the shared flag", 16, 0x01000101, false, "unknown flags"},
      {"a shared slot past the last", 16, 0x04010101, false, "unknown flags"},
      {"no width", 20, 0, false, "0 x 2 pixels"},
      {"too wide", 20, 30001, false, "30001 x 2 pixels"},
      {"two planes", 28, 2, false, "2 planes"},
      {"cut in the header", 31, 0, true, "inside a frame header"},
      {"cut in the image", 40, 0, true, "inside the image"},
      {"cut in the mask", 60, 0, true, "inside the mask"},
  };
  for (const Damage& d : cases) {
    MemoryStream stream{Damaged(good, d), 0};
    HostRequest read;
    std::string error;
    EXPECT_EQ(ReadRequest(MemoryReader(&stream), &read, &error), FrameStatus::kBroken) << d.what;
    EXPECT_NE(error.find(d.says), std::string::npos) << d.what << ": " << error;
  }
  // A request that is not a run carries nothing past its kind.
  std::vector<std::uint8_t> describe = Frame(Plain(RequestKind::kDescribe));
  // The highest byte of the planes field, so the reader has to look at the whole 32-bit value to
  // notice it.
  describe[31] = 1;
  MemoryStream spare{describe, 0};
  HostRequest notRun;
  std::string why;
  EXPECT_EQ(ReadRequest(MemoryReader(&spare), &notRun, &why), FrameStatus::kBroken);
  EXPECT_NE(why.find("unknown fields"), std::string::npos) << why;
  std::vector<std::uint8_t> share = Frame(Share(0, "/x"));
  // Slots count from 0, which makes the constant itself the first one out of range. The text
  // expected below names it as 4, so it changes along with the constant.
  Put32(&share, 12, kSharedSlots);
  MemoryStream badSlot{share, 0};
  EXPECT_EQ(ReadRequest(MemoryReader(&badSlot), &notRun, &why), FrameStatus::kBroken);
  EXPECT_NE(why.find("shared slot 4"), std::string::npos) << why;
  // Both sides within range, the whole too large: refused before any pixel.
  std::vector<std::uint8_t> huge = good;
  // The image alone would take 30000 * 30000 * 3 = 2,700,000,000 bytes. Only the header is kept,
  // so a reader that went for the pixels first would report a cut image instead of the size.
  Put32(&huge, 20, 30000);
  Put32(&huge, 24, 30000);
  huge.resize(32);
  MemoryStream stream{huge, 0};
  HostRequest read;
  std::string error;
  EXPECT_EQ(ReadRequest(MemoryReader(&stream), &read, &error), FrameStatus::kBroken);
  EXPECT_NE(error.find("larger than the host takes"), std::string::npos) << error;
}

TEST(HostProtocol, DamagedAnswersAreRefusedWithTheirReason) {
  const std::vector<std::uint8_t> good = Frame(SomeAnswer(true));
  // Offsets into the 40-byte answer header: width at 20, planes at 28, the field count at 32 and a
  // reserved word at 36. The result text's length lies at 40 and its first byte at 44, so a cut at
  // 45 leaves a single character of it.
  const Damage cases[] = {
      {"too many fields", 32, 65, false, "65 fields"},
      {"reserved word set", 36, 2, false, "unknown fields"},
      {"a size but no planes", 28, 0, false, "a size but no planes"},
      {"too wide an image", 20, 40000, false, "40000 x 2"},
      {"a text longer than allowed", 40, 65537, false, "65537 bytes"},
      {"cut in a text", 45, 0, true, "inside a text"},
      {"cut in the pixels", good.size() - 1, 0, true, "inside the image"},
  };
  for (const Damage& d : cases) {
    ExpectAnswerRefused(good, d);
  }
  // A describe answer's fields follow the header (40 bytes), "done" and an
  // empty host error: the module's tag at 52, its length at 56.
  const std::vector<std::uint8_t> described = Frame(Describe());
  // The module's text begins at 60, behind its tag and length. A cut at 54 keeps half the tag, and
  // one at 64 keeps four characters of the path.
  const Damage fieldCases[] = {
      {"a text in a field longer than allowed", 56, 65537, false, "65537 bytes"},
      {"cut in a tag", 54, 0, true, "inside a field"},
      {"cut in a field's text", 64, 0, true, "inside a text"},
  };
  for (const Damage& d : fieldCases) {
    ExpectAnswerRefused(described, d);
  }
  HostAnswer version;
  version.description.interfaceVersion = 0x00040000;
  std::vector<std::uint8_t> bytes = Frame(version);
  Put32(&bytes, 52, 3);  // the number's text said to be 3 bytes long
  // The only field starts at 48, and its number fills bytes 56 to 59. Dropping the last byte makes
  // the frame agree with the shortened length, so the refusal can only come from a version that is
  // not 4 bytes long.
  bytes.pop_back();
  MemoryStream stream{bytes, 0};
  HostAnswer read;
  std::string error;
  EXPECT_EQ(ReadAnswer(MemoryReader(&stream), &read, &error), FrameStatus::kBroken);
  EXPECT_NE(error.find("interface version of 3 bytes"), std::string::npos) << error;
}

TEST(HostProtocol, AWriterCutsTextsToWhatEveryReaderTakes) {
  HostAnswer a = Describe();
  // Both texts are over the limit, one by 100 bytes and one by a single byte. The reader refuses a
  // text that is too long, so the cut has to happen while writing.
  a.resultText.assign(kMostTextBytes + 100, 'x');
  a.description.statisticsFile.assign(kMostTextBytes + 1, 'p');
  MemoryStream stream{Frame(a), 0};
  HostAnswer read;
  std::string error;
  ASSERT_EQ(ReadAnswer(MemoryReader(&stream), &read, &error), FrameStatus::kOk) << error;
  EXPECT_EQ(read.resultText.size(), kMostTextBytes);
  EXPECT_EQ(read.description.statisticsFile.size(), kMostTextBytes);
  // This field is read after the shortened result text, so it comes out right only if the length
  // written there matches the bytes really sent.
  EXPECT_EQ(read.description.entryPoint, "ENTRYPOINT");
}

}  // namespace
