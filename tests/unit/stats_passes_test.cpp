// Analyze and Apply driven through a host record: the file they write and
// read, the wait before the file and the request, and every way the file or
// the host can let them down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "stats/histograms.h"
#include "stats/match_table.h"
#include "stats/passes.h"
#include "stats/statistics_file.h"
#include "tests/unit/stats_fake_host.h"

namespace {

// Stricter than having no area: all four edges must be zero. The rectangle {2, 0, 2, 4} used
// further down covers no pixel but does not pass here, so a pass has to reset the record's
// rectangles and not merely leave them degenerate.
bool IsEmpty(const HostRect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

void ExpectRectanglesEmpty(const FilterRecord& record) {
  EXPECT_TRUE(IsEmpty(record.inRect));
  EXPECT_TRUE(IsEmpty(record.outRect));
  EXPECT_TRUE(IsEmpty(record.maskRect));
}

// A photograph stand-in: smooth gradients with a little texture, so that
// every plane spreads over many levels and the red seed entry is not empty.
void PaintScene(FakeHost& host, int variant) {
  for (int y = 0; y < host.rows; ++y) {
    for (int x = 0; x < host.columns; ++x) {
      // Stays within -5 to 5, because the operands are not negative for the variants used here and
      // the remainder is 0 to 10.
      const int texture = ((x * 7 + y * 13 + variant * 5) % 11) - 5;
      // Red and green wrap instead of clamping: at x = 0, y = 0, variant 0 the texture is -5, and
      // -5 & 0xFF gives red 251. Blue takes no texture and is clamped, which keeps it a plain ramp
      // starting at 40 + 9 * variant.
      host.SetPixel(y, x, static_cast<std::uint8_t>((x * 3 + variant * 40 + texture) & 0xFF),
                    static_cast<std::uint8_t>((y * 5 + x + texture) & 0xFF),
                    static_cast<std::uint8_t>(std::min(255, 40 + x + y + variant * 9)));
    }
  }
}

struct Distributions {
  ChannelDistribution red, green, blue;
};

// The distributions of the whole image, counted straight from its bytes.
Distributions Measure(const FakeHost& host) {
  ChannelHistogram r{}, g{}, b{};
  // Steps through packed three-byte pixels, so the image must hold no row padding. Mask and filter
  // rectangle play no part: a test that compares with a pass over a selection has to count for
  // itself.
  for (std::size_t k = 0; k < host.image.size(); k += 3) {
    ++r[host.image[k]];
    ++g[host.image[k + 1]];
    ++b[host.image[k + 2]];
  }
  Distributions d;
  // Each pixel adds one to every plane, so the red total is the divisor for all three.
  NormaliseHistogram(r, PixelCount(r), d.red);
  NormaliseHistogram(g, PixelCount(r), d.green);
  NormaliseHistogram(b, PixelCount(r), d.blue);
  return d;
}

class StatsPassTest : public StatsTest {
 protected:
  // Analyze of a small scene at the fixture's clock, leaving a good file.
  std::vector<std::uint8_t> AnalyzeScene(int variant = 1) {
    // The variant picks the stored distribution. Tests then use a different variant for their own
    // host when the outcome must differ from what this file describes.
    FakeHost host(24, 37);
    PaintScene(host, variant);
    AnalyzeImage(&host.data);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns bytes.
    EXPECT_EQ(host.result, kResultOk);
    return FileBytes();
  }
};

// --- Analyze and the file ------------------------------------------------------

TEST_F(StatsPassTest, AnalyzeWritesTheDocumentedBytesAndLeavesImage) {
  // If the new record were written over the old bytes without shortening the file, the size check
  // below would see 5000 instead of 4096.
  WriteFile(std::vector<std::uint8_t>(5000, 0x55));  // longer than a record
  FakeHost host(1, 2);
  // Both pixels share red 10 and blue 30, while green splits into 20 and 200. That gives shares of
  // 1 and 0.5 among the slots checked below.
  host.SetPixel(0, 0, 10, 20, 30);
  host.SetPixel(0, 1, 10, 200, 30);
  const std::vector<std::uint8_t> before = host.image;
  AnalyzeImage(&host.data);

  EXPECT_EQ(host.result, kResultOk);
  EXPECT_EQ(host.requests, 1);
  EXPECT_EQ(host.image, before);
  EXPECT_TRUE(host.outBuffer.empty());  // no output was asked for
  ExpectRectanglesEmpty(host.record);
  const std::vector<std::uint8_t> file = FileBytes();
  ASSERT_EQ(file.size(), 4096u);
  // The worked example of the format documentation: clock 1700000000 gives
  // seed 2960000.
  const auto slot = [&](int n) { return std::vector<std::uint8_t>(&file[4 * n], &file[4 * n + 4]); };
  // Slots count floats, not bytes: slot 5 is bytes 20 to 23. Red 0 has no pixel, yet its slot is
  // not zero, so the file does not hold the plain shares and a reader needs the seed to get them
  // back.
  EXPECT_EQ(slot(5), (std::vector<std::uint8_t>{0x00, 0xD2, 0xFC, 0xC2}));    // red 0
  EXPECT_EQ(slot(71), (std::vector<std::uint8_t>{0x1A, 0x07, 0xDE, 0x46}));   // red 10
  EXPECT_EQ(slot(256), (std::vector<std::uint8_t>{0x00, 0xAA, 0x34, 0x4A}));  // seed
  EXPECT_EQ(slot(393), (std::vector<std::uint8_t>{0xA0, 0xE2, 0xE4, 0x45}));  // green 20
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST_F(StatsPassTest, RoundTripGivesValuesBackAndRebuildsSeedEntry) {
  // Clock readings: the documented one, one whose seed meets a zero draw at
  // level 32, the last second of a day, and a few more.
  const std::int64_t clocks[] = {1700000000, 80, 86399, 1234567890, 1765432109};
  // One host serves all clock readings, because an analysis leaves the image as it was and the
  // expected shares therefore stay valid.
  FakeHost host(40, 64);
  PaintScene(host, 2);
  const Distributions expected = Measure(host);
  for (std::int64_t seconds : clocks) {
    // Set again in each round, in milliseconds, because the wait inside the analysis moves the
    // clock on.
    clock.milliseconds = seconds * 1000;
    AnalyzeImage(&host.data);
    ASSERT_EQ(host.result, kResultOk) << seconds;
    Distributions back;
    ASSERT_EQ(ReadStatistics(back.red, back.green, back.blue), kResultOk) << seconds;
    const ChannelDistribution* want[3] = {&expected.red, &expected.green, &expected.blue};
    const ChannelDistribution* got[3] = {&back.red, &back.green, &back.blue};
    for (int plane = 0; plane < 3; ++plane) {
      for (int k = 0; k < kLevelCount; ++k) {
        // The file keeps the seed in this entry's slot, so the share itself is not stored. The
        // reader rebuilds it from the other 255 red entries, and it gets its own check with a
        // wider tolerance below.
        if (plane == 0 && k == kSeedEntry) continue;
        ASSERT_NEAR((*got[plane])[k], (*want[plane])[k], 3e-7) << seconds << " " << plane << " " << k;
      }
    }
    // 1 - 1e-7 minus the other 255: the true value less 1e-7, to the rounding
    // of 255 additions, whatever the seed.
    ASSERT_GT(expected.red[kSeedEntry], 0.001f);
    // The error of the rebuilt entry gathers over all the other red entries, hence 2e-6 here
    // against 3e-7 for a single one. The bound of 0.001 above makes the check meaningful: a reader
    // that left the entry at 0 would be off by at least 500 times the tolerance.
    EXPECT_NEAR(back.red[kSeedEntry], expected.red[kSeedEntry] - 1e-7, 2e-6) << seconds;
  }
}

TEST_F(StatsPassTest, OnlyTheFirst4096BytesAreRead) {
  std::vector<std::uint8_t> file = AnalyzeScene();
  Distributions before, after;
  ASSERT_EQ(ReadStatistics(before.red, before.green, before.blue), kResultOk);
  // The extra bytes are 0xFF so that reading any of them as part of the record would disturb the
  // values. The comparison below is by bytes, which also tells 0 from -0 and lets equal NaN
  // patterns match.
  file.insert(file.end(), 300, 0xFF);
  WriteFile(file);
  ASSERT_EQ(ReadStatistics(after.red, after.green, after.blue), kResultOk);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(StatsPassTest, AnalyzeWaitsThreeSecondsBeforeTheFileChanges) {
  const std::vector<std::uint8_t> old(4096, 0x11);
  WriteFile(old);
  // Starts three quarters into a second, so that whole seconds and elapsed time differ. The check
  // below works on whole seconds and is met from 1700000003000 on, which is 2250 ms after this
  // start.
  clock.milliseconds = 1700000000LL * 1000 + 750;
  bool changedDuringWait = false;
  // Looks at the file on each pause, and |= keeps an early change on record even if a later pause
  // sees the old bytes again.
  clock.onPause = [&] { changedDuringWait |= FileBytes() != old; };
  FakeHost host(5, 5);
  PaintScene(host, 0);
  AnalyzeImage(&host.data);
  EXPECT_EQ(host.result, kResultOk);
  EXPECT_FALSE(changedDuringWait);
  // Without a pause the callback would not have run, and the unchanged flag above would prove
  // nothing.
  EXPECT_GT(clock.pauses, 0);
  EXPECT_GE(clock.milliseconds / 1000, 1700000000 + 3);
  EXPECT_NE(FileBytes(), old);
}

TEST_F(StatsPassTest, AnalyzeKeepsTheFileWhenNothingIsWritten) {
  struct Case {
    const char* name;
    std::int16_t answer;              // advance-state's answer
    std::vector<std::uint8_t> mask;   // empty: no selection
    bool blockTemporary;              // a folder where the temporary file goes
    std::int16_t result;
  };
  // The mask values reach 128 at most, and a pixel counts only above 128, so the second case
  // selects nothing although its mask is not all zero.
  const Case cases[] = {
      {"host refuses", -108, {}, false, -108},
      {"nothing selected", 0, {128, 0, 128, 100, 0, 128}, false, kResultEmptySelection},
      {"write fails", 0, {}, true, kResultIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Renewed in each round and before the temporary name is blocked, since this analysis needs
    // that name itself. Its scene is variant 1 against variant 3 below, so a write that did go
    // through would change the bytes.
    const std::vector<std::uint8_t> old = AnalyzeScene();
    if (c.blockTemporary) std::filesystem::create_directory(path + ".new");
    FakeHost host(2, 3);
    PaintScene(host, 3);
    if (!c.mask.empty()) host.SetMask(c.mask);
    host.answer = c.answer;
    AnalyzeImage(&host.data);
    EXPECT_EQ(host.result, c.result);
    // One request even in the case of the failed write: the pixels are fetched and counted before
    // the file is touched.
    EXPECT_EQ(host.requests, 1);
    EXPECT_EQ(FileBytes(), old);
    ExpectRectanglesEmpty(host.record);
    // Does nothing when the name is free. After the blocked case it clears the folder, without
    // which the next analysis could not write.
    std::filesystem::remove_all(path + ".new");
  }
}

// Puts something that is not a regular file at a path.
enum class Occupant { kFolder, kFifo, kDevice };

// The occupants are chosen to punish a careless open: a FIFO without a partner blocks whoever
// opens it, and /dev/zero never reaches an end. A failed mkfifo returns from this function only,
// so the calling test goes on.
void Occupy(const std::string& at, Occupant occupant) {
  switch (occupant) {
    case Occupant::kFolder:
      std::filesystem::create_directory(at);
      break;
    case Occupant::kFifo:
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
      break;
    case Occupant::kDevice:
      std::filesystem::create_symlink("/dev/zero", at);
      break;
  }
}

// The FIFO and the link are judged by what stands at the name itself. The device case must still
// be a link, so a regular file put in its place would be noticed.
bool StillThere(const std::string& at, Occupant occupant) {
  switch (occupant) {
    case Occupant::kFolder:
      return std::filesystem::is_directory(at);
    case Occupant::kFifo:
      return std::filesystem::is_fifo(std::filesystem::symlink_status(at));
    case Occupant::kDevice:
      return std::filesystem::is_symlink(at);
  }
  // Reached only for a value outside the three enumerators; it gives every path a return value.
  return false;
}

const std::pair<const char*, Occupant> kOccupants[] = {
    {"a folder", Occupant::kFolder}, {"a FIFO", Occupant::kFifo}, {"a device", Occupant::kDevice}};

TEST_F(StatsPassTest, AnalyzeNeverReplacesWhatIsNotARegularFile) {
  // At the path itself or at the temporary name beside it: -36, the occupant
  // kept and no temporary file left.
  for (const char* suffix : {"", ".new"}) {
    for (const auto& [name, occupant] : kOccupants) {
      SCOPED_TRACE(std::string(name) + " at e11hh33" + suffix);
      Occupy(path + suffix, occupant);
      FakeHost host(2, 2);
      PaintScene(host, 0);
      AnalyzeImage(&host.data);
      EXPECT_EQ(host.result, kResultIoError);
      EXPECT_TRUE(StillThere(path + suffix, occupant));
      // With the suffix ".new" the occupant itself must still be at that name; with the empty
      // suffix the name must be free. symlink_status does not follow links, so even a dangling
      // link would count as present.
      EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path + ".new")),
                *suffix != 0);
      // Frees the name for the next round, since mkfifo and create_symlink fail on a name that is
      // taken. For the device only the link goes, not /dev/zero.
      std::filesystem::remove(path + suffix);
    }
  }
}

TEST_F(StatsPassTest, AnalyzeNeverWritesThroughALinkAtItsTemporaryName) {
  const std::vector<std::uint8_t> old = AnalyzeScene();
  const std::string target = folder + "/not-ours";
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the analysis runs.
  std::ofstream(target) << "someone else's";
  std::filesystem::create_symlink(target, path + ".new");
  FakeHost host(2, 2);
  PaintScene(host, 0);
  AnalyzeImage(&host.data);
  EXPECT_EQ(host.result, kResultIoError);
  EXPECT_EQ(FileBytes(), old);
  EXPECT_TRUE(std::filesystem::is_symlink(path + ".new"));
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
  // Has to come before the next write to this name: an ofstream follows links and would overwrite
  // the other file instead of creating a regular one.
  std::filesystem::remove(path + ".new");
  // A regular file there, left by a write that did not end, is no obstacle.
  std::ofstream(path + ".new") << "left over";
  FakeHost again(2, 2);
  PaintScene(again, 0);
  AnalyzeImage(&again.data);
  EXPECT_EQ(again.result, kResultOk);
  EXPECT_NE(FileBytes(), old);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".new")));
}

TEST_F(StatsPassTest, AnalyzeReportsAWriteThatCannotLand) {
  FakeHost host(2, 2);
  PaintScene(host, 0);
  // The parent folder does not exist, so not even the temporary file can be created. The pass must
  // report that and not create the folder.
  PlatformSetStatisticsPath((folder + "/missing/e11hh33").c_str());
  AnalyzeImage(&host.data);
  EXPECT_EQ(host.result, kResultIoError);
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

// --- Apply -------------------------------------------------------------------------

TEST_F(StatsPassTest, ApplyRewritesEveryPixelThroughTheTables) {
  AnalyzeScene(5);
  FakeHost host(24, 37);
  PaintScene(host, 0);
  // Puts both ends of the scale and the middle into the selection, so the tables are exercised at
  // levels 0, 128 and 255 as well.
  host.SetPixel(0, 0, 0, 128, 255);
  // The selection covers the left half; the right half is rewritten too.
  std::vector<std::uint8_t> mask(24 * 37, 0);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 18; ++x) mask[y * 37 + x] = 200;
  }
  host.SetMask(mask);
  host.clock = &clock;
  const std::vector<std::uint8_t> before = host.image;

  // What the tables must be: the selected pixels' distributions against the
  // stored ones.
  ChannelHistogram counts[3] = {};
  // Repeats the selection by its columns, 24 * 18 = 432 pixels, instead of reading the mask, so
  // the expected tables do not depend on the code under test for which pixels count.
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 18; ++x) {
      for (int p = 0; p < 3; ++p) ++counts[p][before[(y * 37 + x) * 3 + p]];
    }
  }
  Distributions stored;
  ASSERT_EQ(ReadStatistics(stored.red, stored.green, stored.blue), kResultOk);
  ChannelDistribution* targets[3] = {&stored.red, &stored.green, &stored.blue};
  MatchTable tables[3];
  for (int p = 0; p < 3; ++p) {
    // Fresh for each plane, because BuildMatchTable uses up both distributions it is given. The
    // stored ones can be passed directly, as each is matched once.
    ChannelDistribution current;
    NormaliseHistogram(counts[p], PixelCount(counts[0]), current);
    BuildMatchTable(current, *targets[p], counts[p], tables[p]);
  }

  ApplyStatistics(&host.data);
  EXPECT_EQ(host.result, kResultOk);
  EXPECT_EQ(host.requests, 2);
  ASSERT_EQ(host.requestSeconds.size(), 2u);
  // The first request fetches the pixels to count, the second is for rewriting them, and the
  // three-second wait must lie between the two.
  EXPECT_GE(host.requestSeconds[1], host.requestSeconds[0] + 3);
  EXPECT_EQ(host.record.outLoPlane, 0);
  EXPECT_EQ(host.record.outHiPlane, 2);
  ExpectRectanglesEmpty(host.record);
  host.TakeOutput();
  // The position modulo 3 is the plane, as pixels are packed. The loop covers the unselected
  // columns too: the mask shapes the tables but does not limit what is rewritten.
  for (std::size_t k = 0; k < before.size(); ++k) {
    ASSERT_EQ(host.image[k], tables[k % 3][before[k]]) << k;
  }
  // Guards against tables that are all identity, with which the loop above would pass even if
  // nothing had been written.
  EXPECT_NE(host.image, before);
}

TEST_F(StatsPassTest, ApplyOfTheAnalysedImageFollowsItsDistribution) {
  AnalyzeScene(4);
  // The same size and variant as the analysed scene, so this is the very image behind the file and
  // its shares can be measured directly.
  FakeHost target(24, 37);
  PaintScene(target, 4);
  const Distributions want = Measure(target);
  FakeHost host(24, 37);
  PaintScene(host, 0);
  ApplyStatistics(&host.data);
  ASSERT_EQ(host.result, kResultOk);
  host.TakeOutput();
  // Cumulative shares of each plane end up close to the analysed image's.
  const Distributions got = Measure(host);
  const ChannelDistribution* w[3] = {&want.red, &want.green, &want.blue};
  const ChannelDistribution* g[3] = {&got.red, &got.green, &got.blue};
  for (int p = 0; p < 3; ++p) {
    // Compares running sums and not single levels, because a matched level moves as a whole:
    // neighbouring levels may be empty or overfull while the sums stay close. The limit of 0.05 is
    // about 44 of the 888 pixels.
    double sumWant = 0, sumGot = 0, worst = 0;
    for (int k = 0; k < kLevelCount; ++k) {
      sumWant += (*w[p])[k];
      sumGot += (*g[p])[k];
      worst = std::max(worst, std::fabs(sumWant - sumGot));
    }
    EXPECT_LT(worst, 0.05) << "plane " << p;
  }
}

TEST_F(StatsPassTest, ApplyWithNothingSelectedWritesImageBack) {
  AnalyzeScene();
  FakeHost host(3, 5);
  PaintScene(host, 6);
  // A mask of 128 throughout lies just under the threshold. With a count of zero the shares become
  // NaN, and NaN shares give identity tables. Unlike an analysis, which reports an empty
  // selection, this pass ends well after both requests.
  host.SetMask(std::vector<std::uint8_t>(15, 128));
  const std::vector<std::uint8_t> before = host.image;
  ApplyStatistics(&host.data);
  EXPECT_EQ(host.result, kResultOk);
  EXPECT_EQ(host.requests, 2);
  host.TakeOutput();
  EXPECT_EQ(host.image, before);
}

TEST_F(StatsPassTest, ApplyFromAnOldNaNFileChangesNothing) {
  // A file of the kind an analysis of nothing used to leave: NaN everywhere
  // but the seed slot.
  StatisticsRecord record;
  record.fill(std::numeric_limits<float>::quiet_NaN());
  // The seed must be a finite whole number or the file is refused before any request. With it in
  // place the NaN entries get through the reader, and NaN targets give identity tables.
  record[PlacementSlot(kArrayRed, kSeedEntry)] = 2960000.0f;
  ASSERT_EQ(WriteStatisticsFile(record), kResultOk);
  FakeHost host(4, 6);
  PaintScene(host, 1);
  const std::vector<std::uint8_t> before = host.image;
  ApplyStatistics(&host.data);
  EXPECT_EQ(host.result, kResultOk);
  host.TakeOutput();
  EXPECT_EQ(host.image, before);
}

TEST_F(StatsPassTest, ApplyRefusedRequestsLeaveTheHostsCode) {
  AnalyzeScene();
  for (int refused : {1, 2}) {
    SCOPED_TRACE(refused);
    FakeHost host(3, 3);
    PaintScene(host, 2);
    host.answer = -108;
    // Sets the first request to be refused. With 2 the counting request succeeds and only the
    // rewriting one fails, which shows that no output reaches the image in that case either.
    host.answerFrom = refused;
    const std::vector<std::uint8_t> before = host.image;
    ApplyStatistics(&host.data);
    EXPECT_EQ(host.result, -108);
    EXPECT_EQ(host.requests, refused);  // a refused count ends the pass at once
    ExpectRectanglesEmpty(host.record);
    host.TakeOutput();
    EXPECT_EQ(host.image, before);
  }
}

TEST_F(StatsPassTest, ApplyNeverWorksFromABadFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int length;          // bytes of a good file to keep; -1 no file, -2 a folder,
                         // -3 a FIFO, -4 a device
    float seedSlot;      // written into the seed slot unless 0
    std::int16_t result;
  };
  // Lengths from 0 up cut the good file, and the seed cases keep all 4096 bytes, so the seed alone
  // decides there. 16777216 is 2^24, from where a float can no longer tell every whole number from
  // its neighbour.
  const Case cases[] = {
      {"missing", -1, 0, kResultFileNotFound},
      {"a folder", -2, 0, kResultEndOfFile},
      {"a FIFO", -3, 0, kResultEndOfFile},
      {"a device", -4, 0, kResultEndOfFile},
      {"empty", 0, 0, kResultEndOfFile},
      {"one byte short", 4095, 0, kResultEndOfFile},
      {"seed NaN", 4096, nan, kResultEndOfFile},
      {"seed infinite", 4096, inf, kResultEndOfFile},
      {"seed a fraction", 4096, 12.5f, kResultEndOfFile},
      {"seed negative", 4096, -37.0f, kResultEndOfFile},
      {"seed too large", 4096, 16777216.0f, kResultEndOfFile},
      {"seed huge", 4096, 3e38f, kResultEndOfFile},
  };
  const std::vector<std::uint8_t> good = AnalyzeScene();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous round left, including a folder. A length of -1 matches none of
    // the branches below, so the path then stays empty.
    std::filesystem::remove_all(path);
    if (c.length == -2) Occupy(path, Occupant::kFolder);
    if (c.length == -3) Occupy(path, Occupant::kFifo);
    if (c.length == -4) Occupy(path, Occupant::kDevice);
    if (c.length >= 0) {
      std::vector<std::uint8_t> bytes(good.begin(), good.begin() + c.length);
      // NaN compares unequal to 0, so the NaN case does get written.
      if (c.seedSlot != 0) {
        std::memcpy(&bytes[4 * PlacementSlot(kArrayRed, kSeedEntry)], &c.seedSlot, 4);
      }
      WriteFile(bytes);
    }
    const std::vector<std::uint8_t> old = FileBytes();
    FakeHost host(3, 4);
    PaintScene(host, 1);
    const std::vector<std::uint8_t> before = host.image;
    ApplyStatistics(&host.data);
    EXPECT_EQ(host.result, c.result);
    // The file is read and judged before the host is asked for anything, so a bad file costs no
    // request and leaves the buffers alone.
    EXPECT_EQ(host.requests, 0);
    ExpectRectanglesEmpty(host.record);
    EXPECT_EQ(host.image, before);
    EXPECT_EQ(FileBytes(), old);
  }
}

// --- Host layouts ------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  // Either function may be empty. This one runs once on the host, while the one below acts on the
  // record after a request has been answered, and so can spoil one request and spare another.
  std::function<void(FakeHost&)> before;     // changes the record before the pass
  std::function<void(FilterRecord&)> after;  // changes what a request delivered
  bool outputOnly = false;                   // Analyze asks for no output: not its fault
};

// All cases assume a host of 3 rows by 4 columns: a pixel row needs 12 bytes and a mask row 4, so
// strides of 11 and 3 are one short. A nonzero outRect.bottom marks a request that asks for
// output, which leaves the counting request intact and puts the fault in the rewriting one. Planes
// 5 to 7 and 1 to 3 are still three planes, so checking their number alone would not catch them.
std::vector<LayoutCase> BadLayouts() {
  return {
      {"inverted rectangle", [](FakeHost& h) { h.record.filterRect = HostRect{0, 3, 3, 1}; }, {}},
      {"empty rectangle", [](FakeHost& h) { h.record.filterRect = HostRect{2, 0, 2, 4}; }, {}},
      {"no input buffer", {}, [](FilterRecord& r) { r.inData = nullptr; }},
      {"input rows overlap", {}, [](FilterRecord& r) { r.inRowBytes = 4 * 3 - 1; }},
      {"negative input stride", {}, [](FilterRecord& r) { r.inRowBytes = -r.inRowBytes; }},
      {"four bytes a pixel", {}, [](FilterRecord& r) { r.inHiPlane = 3; }},
      {"mask flag, no mask", [](FakeHost& h) { h.record.haveMask = 1; }, {}},
      {"mask rows overlap", [](FakeHost& h) { h.SetMask(std::vector<std::uint8_t>(12, 255)); },
       [](FilterRecord& r) { r.maskRowBytes = 3; }},
      {"no output buffer", {}, [](FilterRecord& r) { if (r.outRect.bottom) r.outData = nullptr; },
       true},
      {"output rows overlap", {}, [](FilterRecord& r) { if (r.outRect.bottom) r.outRowBytes = 11; },
       true},
      {"no callback", [](FakeHost& h) { h.record.advanceState = nullptr; }, {}},
      // A host that answers 0 but delivers less than the request, in buffers
      // sized for what it delivered, or moves what the request was sized by.
      {"input a row short",
       [](FakeHost& h) { h.deliverInstead = [](FilterRecord& r) { r.inRect.bottom -= 1; }; }, {}},
      {"input a column short",
       [](FakeHost& h) { h.deliverInstead = [](FilterRecord& r) { r.inRect.right -= 1; }; }, {}},
      {"mask a row short",
       [](FakeHost& h) {
         h.SetMask(std::vector<std::uint8_t>(12, 255));
         h.deliverInstead = [](FilterRecord& r) { r.maskRect.bottom -= 1; };
       },
       {}},
      {"output a row short",
       [](FakeHost& h) {
         h.deliverInstead = [](FilterRecord& r) { if (r.outRect.bottom) r.outRect.bottom -= 1; };
       },
       {}, true},
      {"filter rectangle moved", {}, [](FilterRecord& r) { r.filterRect.top = 1; }},
      {"input planes 5 to 7", {}, [](FilterRecord& r) { r.inLoPlane = 5; r.inHiPlane = 7; }},
      {"output planes 1 to 3", {},
       [](FilterRecord& r) { if (r.outRect.bottom) { r.outLoPlane = 1; r.outHiPlane = 3; } },
       true},
  };
}

TEST_F(StatsPassTest, BadHostLayoutsReadAndWriteNothing) {
  const std::vector<std::uint8_t> good = AnalyzeScene();
  for (const LayoutCase& c : BadLayouts()) {
    for (bool analyze : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (analyze ? " analyze" : " apply"));
      FakeHost host(3, 4);
      PaintScene(host, 2);
      // Calling an empty std::function throws, so the cases without a preparation must be skipped
      // here.
      if (c.before) c.before(host);
      host.tamper = c.after;
      const std::vector<std::uint8_t> before = host.image;
      const bool outputOnly = c.outputOnly;
      if (analyze) {
        AnalyzeImage(&host.data);
      } else {
        ApplyStatistics(&host.data);
      }
      // An analysis asks for no output, so faults confined to the output side do not touch it and
      // it succeeds.
      EXPECT_EQ(host.result, analyze && outputOnly ? kResultOk : kResultBadHostData);
      ExpectRectanglesEmpty(host.record);
      // Where the analysis succeeds it rightly replaces the file, so the comparison is left out.
      // The good bytes are put back at the end of the round, so each pass starts from the same
      // file.
      if (!(analyze && outputOnly)) EXPECT_EQ(FileBytes(), good);
      host.TakeOutput();
      EXPECT_EQ(host.image, before);
      WriteFile(good);
    }
  }
}

TEST_F(StatsPassTest, ApplyWalksOnlyTheDeliveredRectangle) {
  AnalyzeScene(3);
  // An image size larger than the rectangle, and a rectangle off the origin:
  // only the rectangle is read and written.
  FakeHost host(6, 9);
  PaintScene(host, 1);
  // Top, left, bottom, right: rows 1 to 4 and columns 2 to 6, 20 pixels in all. A pass that took
  // its loop bounds from the image size set below would walk 40 by 90 instead.
  host.record.filterRect = HostRect{1, 2, 5, 7};
  host.record.imageRows = 40;
  host.record.imageColumns = 90;
  const std::vector<std::uint8_t> before = host.image;
  ApplyStatistics(&host.data);
  ASSERT_EQ(host.result, kResultOk);
  host.TakeOutput();
  int changedInside = 0;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool inside = y >= 1 && y < 5 && x >= 2 && x < 7;
      for (int p = 0; p < 3; ++p) {
        const std::size_t k = (y * 9 + x) * 3 + p;
        if (!inside) EXPECT_EQ(host.image[k], before[k]) << y << "," << x;
        // Adds one for each changed byte, so a single pixel can count up to three times.
        changedInside += inside && host.image[k] != before[k];
      }
    }
  }
  // The comparisons outside the rectangle would also hold for a pass that wrote nothing, so some
  // change inside is required.
  EXPECT_GT(changedInside, 0);
}

}  // namespace
