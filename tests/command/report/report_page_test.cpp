// report_page_test.cpp - the report page's parts: tables read off an image
// pair, the page's markup (escaping, one path a data set), the folder made
// whole or not at all, and the stored distributions read back.
#include "command/report/report_page.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command/image/image_files.h"
#include "command/report/image_review.h"
#include "command/report/report_folder.h"
#include "command/cli/report_run.h"
#include "command/report/report_svg.h"
#include "record/statistics_record.h"
#include "tests/command/fixtures.h"

namespace {

class ReportPageTest : public WithImageFiles {
 protected:
  // Leaves out only "." and "..", so hidden entries are listed too. The order is whatever readdir
  // gives, so callers compare counts or a single name. A folder that cannot be opened gives an
  // empty list, the same as an empty one.
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' || (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")))
          names.push_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }
};

// The search resumes one character after each hit, not after its end, so overlapping matches would
// each count.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A 300 x 100 image whose red runs 0..149 twice, green a constant 7 and
// blue 200 or 201 by row half.
std::vector<std::uint8_t> Before(std::uint32_t planes) {
  // Filling with 255 first leaves the fourth plane fully opaque when planes is 4, since the loop
  // below sets only the first three.
  std::vector<std::uint8_t> pixels(300 * 100 * planes, 255);
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < 300; ++x) {
      std::uint8_t* p = &pixels[(y * 300 + x) * planes];
      p[0] = static_cast<std::uint8_t>(x % 150);
      p[1] = 7;
      p[2] = y < 50 ? 200 : 201;
    }
  }
  return pixels;
}

TEST_F(ReportPageTest, TablesReadOffThePairWithUnknownLevelsAndThumbnails) {
  ASSERT_EQ(mkdir(P("img").c_str(), 0755), 0);
  // Both pixel strides run, as a fourth plane must not shift which byte is read as red, green or
  // blue.
  for (std::uint32_t planes : {3u, 4u}) {
    std::vector<std::uint8_t> before = Before(planes), after = before;
    for (std::size_t i = 0; i < after.size(); i += planes) {
      after[i] = static_cast<std::uint8_t>(255 - after[i]);
      after[i + 1] = 90;
      // The division drops the remainder, so 200 and 201 both become 100. Two levels sharing one
      // result still make a table; only one level with two results does not.
      after[i + 2] = static_cast<std::uint8_t>(after[i + 2] / 2);
    }
    ImageReview review;
    std::string stem = "p" + std::to_string(planes);
    // The same review goes through ReviewBefore and then ReviewAfter, which needs the first
    // image's pixels to pair with the result. The stem differs by plane count, so the second pass
    // does not reuse the first one's names.
    ReviewBefore(&review, before.data(), 300, 100, planes, nullptr, dir_, stem);
    ReviewAfter(&review, after.data(), 300, 100, planes, dir_, stem);
    ASSERT_TRUE(review.haveBefore && review.haveAfter) << review.error;
    EXPECT_TRUE(review.oneTable);
    EXPECT_EQ(review.tables[0][0], 255);
    EXPECT_EQ(review.tables[0][149], 106);
    EXPECT_EQ(review.tables[0][150], -1);  // no pixel at that level
    EXPECT_EQ(review.tables[1][7], 90);
    EXPECT_EQ(review.tables[1][8], -1);
    EXPECT_EQ(review.tables[2][200], 100);
    EXPECT_EQ(review.tables[2][201], 100);
    // Levels are shares of the pixels, not counts: green is 7 everywhere, hence 1, and blue is 201
    // in rows 50 to 99 of 100, hence 0.5.
    EXPECT_FLOAT_EQ(review.before[1][7], 1.0f);
    EXPECT_FLOAT_EQ(review.after[1][90], 1.0f);
    EXPECT_FLOAT_EQ(review.before[2][201], 0.5f);
    // Fitted in their boxes, never enlarged; real JPEGs.
    EXPECT_EQ(review.afterLarge.width, 300u);
    // The small box narrows 300 x 100 to 200 wide, and the height 100 * 200 / 300 = 66.7 is
    // rounded to 67.
    EXPECT_EQ(review.afterSmall.width, 200u);
    EXPECT_EQ(review.afterSmall.height, 67u);
    std::ifstream jpeg(P(review.afterSmall.name), std::ios::binary);
    std::string head(3, '\0');
    jpeg.read(&head[0], 3);
    // A JPEG file starts with the marker FF D8, followed by the FF of the next marker.
    EXPECT_EQ(head, "\xFF\xD8\xFF");
  }
  // A result that is no table: the last pixel of a level went elsewhere.
  std::vector<std::uint8_t> before = Before(3), after = before;
  // This is the red byte of the pixel at x = 299, whose level is 299 % 150 = 149. Elsewhere 149
  // stays 149, so a single pixel going to 1 must be enough to clear oneTable.
  after[after.size() - 3] = 1;
  ImageReview review;
  ReviewBefore(&review, before.data(), 300, 100, 3, nullptr, dir_, "odd");
  ReviewAfter(&review, after.data(), 300, 100, 3, dir_, "odd");
  EXPECT_FALSE(review.oneTable);
  // A result smaller than the image (its first 40 rows): read within it
  // only; the levels whose first pixel it lacks are unknown.
  ImageReview cut;
  ReviewBefore(&cut, before.data(), 300, 100, 3, nullptr, dir_, "cut");
  std::vector<std::uint8_t> rows(before.begin(), before.begin() + 300 * 40 * 3);
  ReviewAfter(&cut, rows.data(), 300, 40, 3, dir_, "cut");
  // Row 0 already holds every red level, and blue 200 fills rows 0 to 49, so both are known from
  // 40 rows. Blue 201 first appears in row 50.
  EXPECT_EQ(cut.tables[0][149], 149);
  EXPECT_EQ(cut.tables[2][200], 200);
  EXPECT_EQ(cut.tables[2][201], -1);
}

TEST_F(ReportPageTest, HistogramsCountTheSelectedPixelsOnly) {
  std::vector<std::uint8_t> pixels = Before(3);
  std::vector<std::uint8_t> mask(300 * 100, 0);
  for (std::size_t i = 0; i < mask.size() / 2; ++i) mask[i] = 129;  // the rows of blue 200
  mask[mask.size() - 1] = 128;                                      // not more than half
  // The count passed is in pixels, not bytes. Had the last pixel's 128 been selected, blue 201
  // would get 1/15001 and blue 200 would fall just below 1.
  PlaneLevels levels = CountPlaneLevels(pixels.data(), mask.size(), 3, &mask);
  EXPECT_FLOAT_EQ(levels[2][200], 1.0f);
  EXPECT_FLOAT_EQ(levels[2][201], 0.0f);
  std::vector<std::uint8_t> none(mask.size(), 0);
  // With no pixel selected the shares must stay 0; dividing by the empty total would give NaN,
  // which fails this comparison.
  EXPECT_FLOAT_EQ(CountPlaneLevels(pixels.data(), none.size(), 3, &none)[0][0], 0.0f);
}

// Builds a page with one finished and one failed image, for both the markup and the folder tests.
// Names carry < and & so that escaping shows, and the failed image is left without a review, so it
// has nothing to draw.
ReportPage TwoImagePage(const std::string& failure) {
  ReportPage page;
  page.title = "Orvane: 2 images matched to <ref>.png";
  page.generator = "orvane test";
  page.reference.name = "/photos/<ref>.png";
  page.reference.isImage = true;
  PlaneLevels flat{};
  // An even spread: 256 levels of 1/256 add up to 1.
  for (auto& plane : flat) plane.fill(1.0f / 256);
  page.reference.levels = flat;
  auto review = std::make_shared<ImageReview>();
  review->haveBefore = review->haveAfter = true;
  review->before = review->after = flat;
  // -1 marks a level as unknown. Only red 10 and 30 are then given values, so green and blue stay
  // wholly unknown.
  for (auto& plane : review->tables) plane.fill(-1);
  review->tables[0][10] = 20;
  review->tables[0][30] = 50;
  for (Thumbnail* t :
       {&review->beforeLarge, &review->beforeSmall, &review->afterLarge, &review->afterSmall}) {
    *t = Thumbnail{"img/0001-x.jpg", 64, 48};
  }
  PageImage done;
  done.input = "in/a&b.png";
  done.output = "out/a&b.png";
  done.status = PageStatus::kDone;
  done.review = review;
  PageImage failed;
  failed.input = "in/broken.png";
  failed.output = "out/broken.png";
  failed.status = PageStatus::kFailed;
  failed.message = failure;
  page.images = {done, failed};
  return page;
}

TEST_F(ReportPageTest, PageEscapesTextAndDrawsOnePathADataSet) {
  std::string html =
      RenderReportPage(TwoImagePage("cannot read in/broken.png: <script>alert(1)</script>\xff"));
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(html.find("in/a&amp;b.png"), std::string::npos);
  // Nothing is fetched from anywhere but the page's own folder.
  EXPECT_EQ(html.find("http"), std::string::npos);
  // A source starting with a slash would point outside the report's folder and break once the
  // folder is moved.
  EXPECT_EQ(html.find("src=\"/"), std::string::npos);
  // Reference 3 paths; the done image 3 x 3 histogram paths and 3 curves;
  // the failed one none, but its message.
  std::size_t first = html.find("id=\"image-1\""), second = html.find("id=\"image-2\"");
  // Both positions must be found before the page is cut at them, since substr throws when its
  // start is npos.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(Count(html.substr(0, first), "<path"), 3u);
  // The 12 are 3 x 3 histogram paths plus 3 curves. Green and blue have no known level here, yet
  // each still gets its path.
  EXPECT_EQ(Count(html.substr(first, second - first), "<path"), 12u);
  EXPECT_EQ(Count(html.substr(second), "<path"), 0u);
  EXPECT_NE(html.find("class=\"message\">failed: cannot read in/broken.png"), std::string::npos);
  EXPECT_NE(html.find("href=\"#image-2\""), std::string::npos);
  EXPECT_EQ(Count(html, "type=\"range\""), 1u);
  // The counts line says both outcomes.
  EXPECT_NE(html.find(">1 done<"), std::string::npos);
  EXPECT_NE(html.find(">1 failed<"), std::string::npos);
}

TEST_F(ReportPageTest, PlotsPassOverUnknownLevels) {
  PlaneTables tables;
  for (auto& plane : tables) plane.fill(-1);
  tables[0][10] = 20;
  tables[0][30] = 50;
  tables[1][0] = 0;
  std::string svg = CurvesSvg(tables, "t");
  // SVG's y axis points down, so a value is drawn at 255 minus itself: 20 at 235 and 50 at 205.
  // The unknown levels 11 to 29 add no points, and one straight line spans them.
  EXPECT_NE(svg.find("class=\"red\" d=\"M10 235L30 205\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("class=\"green\" d=\"M0 255\""), std::string::npos);
  // A plane with no known level still gets a valid path, a lone move to the bottom left corner.
  // Green's only point, 0 at level 0, lands on the same spot.
  EXPECT_NE(svg.find("class=\"blue\" d=\"M0 255\""), std::string::npos);
  // Heights share one scale: the tallest level of all sets reaches 4.
  std::array<float, 256> a{}, b{};
  a[0] = 0.5f;
  b[255] = 1.0f;
  std::string h = HistogramSvg(0, &a, nullptr, &b, "h");
  // Zero lies at y = 100 and the tallest level at 4, so heights span 96. Against b's 1.0, a's 0.5
  // is drawn at 100 - 96 * 0.5 = 52. The null set adds no path.
  EXPECT_NE(h.find("class=\"reference\" d=\"M0 52L1 100"), std::string::npos) << h.substr(0, 300);
  EXPECT_NE(h.find(" 255 4\"/>"), std::string::npos);
  EXPECT_EQ(Count(h, "<path"), 2u);
}

TEST_F(ReportPageTest, FolderIsMadeWholeOrNotAtAll) {
  std::ofstream(P("file")) << "x";
  ASSERT_EQ(mkdir(P("full").c_str(), 0755), 0);
  std::ofstream(P("full/mine.txt")) << "keep";
  ASSERT_EQ(mkdir(P("empty").c_str(), 0755), 0);
  EXPECT_NE(CheckReportFolder(P("file")).find("not a folder"), std::string::npos);
  EXPECT_NE(CheckReportFolder(P("full")).find("not empty"), std::string::npos);
  EXPECT_NE(CheckReportFolder(P("nowhere/report")).find("does not exist"), std::string::npos);
  EXPECT_EQ(CheckReportFolder(P("empty")), "");
  // An empty string means the folder can be used. "new" passes though it is not there yet, because
  // its parent is; "nowhere/report" lacks its parent and is refused.
  EXPECT_EQ(CheckReportFolder(P("new")), "");

  ReportPage page = TwoImagePage("bad");
  // One target exists and is empty, the other has yet to be made and ends in a slash, which must
  // not upset the paths derived from it.
  for (const char* name : {"empty", "new/"}) {
    ReportFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Open(P(name), &error)) << error;
    // Images are written into the staging folder between Open and Publish, and nothing is expected
    // in the target until Publish succeeds.
    std::ofstream(folder.staging() + "/img/0001-x.jpg") << "jpeg";
    ASSERT_TRUE(folder.Publish(page, &error)) << error;
    std::string dir = P(name);
    EXPECT_EQ(Names(dir).size(), 2u);  // index.html, img
    std::ifstream index(dir + "/index.html");
    std::string text((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
    // rfind with position 0 tries only the start of the text, so this checks a prefix.
    EXPECT_EQ(text.rfind("<!doctype html>", 0), 0u);
  }
  // A folder that filled up meanwhile is left as it is, and so is nothing else.
  {
    ReportFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Open(P("late"), &error)) << error;
    // The folder appears after Open has accepted the path, so Publish has to look again rather
    // than rely on the earlier check.
    ASSERT_EQ(mkdir(P("late").c_str(), 0755), 0);
    std::ofstream(P("late/mine.txt")) << "keep";
    EXPECT_FALSE(folder.Publish(page, &error));
    EXPECT_NE(error.find("no longer empty"), std::string::npos) << error;
    EXPECT_EQ(Names(P("late")), std::vector<std::string>{"mine.txt"});
  }
  {
    // This one leaves its scope without Publish, so its destructor has to remove the staging
    // folder, image included.
    ReportFolder stopped;
    std::string error;
    ASSERT_TRUE(stopped.Open(P("stopped"), &error)) << error;
    std::ofstream(stopped.staging() + "/img/0001-x.jpg") << "jpeg";
  }
  // Runs after every ReportFolder above has been destroyed. Names lists hidden entries, so a
  // leftover staging folder beside the targets would show here.
  for (const std::string& n : Names(dir_)) EXPECT_EQ(n.find(".orvane-"), std::string::npos) << n;
  // Slashes stay as they are, and the other special bytes are encoded one by one, so the two bytes
  // of U+00FC give %C3%BC. A bare # would start a fragment, and a bare % would read as an escape.
  EXPECT_EQ(FileUrl("/tmp/a b/\xC3\xBC#%.html"), "file:///tmp/a%20b/%C3%BC%23%25.html");
}

TEST_F(ReportPageTest, StoredLevelsReadBackAsAnalyzeWroteThem) {
  // Each distribution adds up to 1, which is what allows one level to be rebuilt from the rest:
  // for red 7, 1 - 0.25 - 0.5 = 0.25.
  ChannelDistribution red{}, green{}, blue{};
  red[0] = 0.25f;
  red[7] = 0.25f;
  red[200] = 0.5f;
  green[100] = 1.0f;
  blue[255] = 1.0f;
  ChannelDistribution r = red, g = green, b = blue, copy = red;
  // A fixed clock value keeps the seed, and so the stored bytes, the same in every run.
  const std::uint32_t seed = SeedFromClock(12345);
  MaskDistributions(r, g, b, copy, seed);
  StatisticsRecord record;
  ScatterRecord(r, g, b, copy, record);
  // The seed is stored in the record as a number converted to float, not as raw bits, so the
  // reader can find it there along with the masked levels.
  record[PlacementSlot(kArrayRed, kSeedEntry)] = static_cast<float>(seed);
  std::ofstream file(P("stats"), std::ios::binary);
  for (float v : record) {
    std::uint32_t word;
    // Copies the float's bits and writes them lowest byte first, whatever the byte order of the
    // machine: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&word, &v, 4);
    for (int k = 0; k < 4; ++k) file.put(static_cast<char>((word >> (8 * k)) & 0xFF));
  }
  // Closing flushes the buffer; without it ReadStoredLevels could find a file that is cut short.
  file.close();
  PlaneLevels levels;
  std::string error;
  ASSERT_TRUE(ReadStoredLevels(P("stats"), &levels, &error)) << error;
  EXPECT_NEAR(levels[0][200], 0.5f, 1e-6);
  EXPECT_NEAR(levels[0][7], 0.25f, 1e-6);  // rebuilt from the others
  EXPECT_NEAR(levels[1][100], 1.0f, 1e-6);
  EXPECT_NEAR(levels[2][255], 1.0f, 1e-6);
  EXPECT_NEAR(levels[2][0], 0.0f, 1e-6);
  std::ofstream(P("short")) << "abc";
  // Three bytes do not fill even one float. The folder in the next check matters separately, as
  // opening a directory for reading can succeed on Linux and fail only at the read.
  EXPECT_FALSE(ReadStoredLevels(P("short"), &levels, &error));
  EXPECT_FALSE(ReadStoredLevels(dir_, &levels, &error));
}

}  // namespace
