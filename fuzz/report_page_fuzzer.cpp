// The report page from any record: names, messages and notes of any bytes
// (invalid UTF-8, NUL, control characters, markup), level shares of any
// float (NaN, infinities, negatives), tables of any 16-bit value, thumbnails
// of any size; and one image's review gathered from pixels as a run does,
// zero-sized images too, with its thumbnails written through libvips.
//
// The page must hold together: UTF-8 throughout, no control character but
// line breaks, tags that nest and close, every attribute quoted with no raw
// '<' or '"' in it, text with no raw '<' or '>' and every '&' an entity,
// plot paths of numbers only, and one section for the reference and one an
// image. Nothing may read or write outside a buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command/report/image_review.h"
#include "command/report/report_folder.h"
#include "command/report/report_page.h"

namespace {

std::string pageFolder;  // holds img/, emptied after every input

void EmptyImageFolder() {
  const std::string images = pageFolder + "/img";
  DIR* folder = opendir(images.c_str());
  if (folder == nullptr) return;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') unlink((images + "/" + entry->d_name).c_str());
  }
  closedir(folder);
}

[[noreturn]] void Broken(const char* what, const std::string& page, std::size_t at) {
  std::fprintf(stderr, "the page is broken: %s at byte %zu:", what, at);
  for (std::size_t k = at > 24 ? at - 24 : 0; k < at + 24 && k < page.size(); ++k) {
    std::fprintf(stderr, k == at ? " [%02x]" : " %02x", static_cast<unsigned char>(page[k]));
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

// Bytes of valid UTF-8 at page[at], or 0.
std::size_t Utf8At(const std::string& page, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(page[at]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || at + n > page.size()) return 0;
  unsigned cp = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char b = static_cast<unsigned char>(page[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  static const unsigned kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if ((n > 1 && cp < kLeast[n]) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // Control characters, C0 and C1, but the line break.
  if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F)) return 0;
  return n;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// An '&' at page[at] that begins a character reference: &name; or &#digits;.
bool EntityAt(const std::string& page, std::size_t at) {
  std::size_t k = at + 1;
  bool numeric = k < page.size() && page[k] == '#';
  if (numeric) ++k;
  std::size_t from = k;
  while (k < page.size() && (numeric ? std::isdigit(static_cast<unsigned char>(page[k]))
                                     : std::isalpha(static_cast<unsigned char>(page[k])))) {
    ++k;
  }
  return k > from && k < page.size() && page[k] == ';';
}

bool IsVoid(const std::string& tag) {
  return tag == "meta" || tag == "img" || tag == "input" || tag == "br" || tag == "link";
}

// Walks the page as a parser would and aborts at the first thing out of place.
void CheckPage(const std::string& page, std::size_t images) {
  for (std::size_t at = 0; at < page.size();) {
    std::size_t n = Utf8At(page, at);
    if (n == 0) Broken("not UTF-8, or a control character", page, at);
    at += n;
  }
  const std::string head = "<!doctype html>\n";
  if (page.compare(0, head.size(), head) != 0) Broken("no doctype", page, 0);
  std::vector<std::string> open;
  std::size_t sections = 0;
  std::size_t at = head.size();
  while (at < page.size()) {
    char c = page[at];
    if (c == '&') {
      if (!EntityAt(page, at)) Broken("a raw '&' in text", page, at);
      ++at;
      continue;
    }
    if (c == '>') Broken("a raw '>' in text", page, at);
    if (c != '<') {
      ++at;
      continue;
    }
    ++at;
    bool closing = at < page.size() && page[at] == '/';
    if (closing) ++at;
    std::size_t from = at;
    while (at < page.size() && IsNameChar(page[at])) ++at;
    std::string tag = page.substr(from, at - from);
    if (tag.empty()) Broken("a raw '<' in text", page, from);
    if (closing) {
      if (at >= page.size() || page[at] != '>') Broken("a closing tag that does not end", page, at);
      if (open.empty() || open.back() != tag) Broken("a tag closed out of order", page, from);
      open.pop_back();
      ++at;
      continue;
    }
    if (tag == "section") ++sections;
    bool selfClosed = false;
    for (;;) {
      while (at < page.size() && page[at] == ' ') ++at;
      if (at >= page.size()) Broken("a tag that does not end", page, from);
      if (page[at] == '>') {
        ++at;
        break;
      }
      if (page.compare(at, 2, "/>") == 0) {
        selfClosed = true;
        at += 2;
        break;
      }
      std::size_t nameFrom = at;
      while (at < page.size() && (IsNameChar(page[at]) || page[at] == ':')) ++at;
      if (at == nameFrom) Broken("a stray character in a tag", page, at);
      std::string name = page.substr(nameFrom, at - nameFrom);
      if (at >= page.size() || page[at] != '=') continue;  // a bare attribute
      if (++at >= page.size() || page[at] != '"') Broken("an unquoted attribute", page, at);
      std::size_t valueFrom = ++at;
      std::size_t end = page.find('"', valueFrom);
      if (end == std::string::npos) Broken("an attribute that does not end", page, valueFrom);
      for (std::size_t k = valueFrom; k < end; ++k) {
        if (page[k] == '<' || page[k] == '>') Broken("a raw '<' or '>' in an attribute", page, k);
        if (page[k] == '&' && !EntityAt(page, k)) Broken("a raw '&' in an attribute", page, k);
        if (name == "d" && std::strchr("MLZ0123456789 .-", page[k]) == nullptr) {
          Broken("a plot path with more than numbers", page, k);
        }
      }
      at = end + 1;
    }
    if (tag == "style" || tag == "script") {
      // Text of their own, the command's constants: to their end tag.
      std::size_t end = page.find("</" + tag + ">", at);
      if (end == std::string::npos) Broken("a style or script that does not end", page, at);
      at = end + tag.size() + 3;
      continue;
    }
    if (!selfClosed && !IsVoid(tag)) open.push_back(tag);
  }
  if (!open.empty()) Broken(("an element left open: " + open.back()).c_str(), page, page.size());
  if (page.compare(page.size() - 8, 8, "</html>\n") != 0) Broken("no end", page, page.size());
  if (sections != images + 1) Broken("not one section the reference and one an image", page, 0);
}

double AnyDouble(FuzzedDataProvider& data) {
  std::uint64_t bits = data.ConsumeIntegral<std::uint64_t>();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Shares of any bit pattern: NaN, infinities, negatives, subnormals.
void AnyLevels(FuzzedDataProvider& data, PlaneLevels* levels) {
  for (auto& plane : *levels) {
    for (float& v : plane) {
      std::uint32_t bits = data.ConsumeIntegral<std::uint32_t>();
      std::memcpy(&v, &bits, sizeof v);
    }
  }
}

void AnyTables(FuzzedDataProvider& data, PlaneTables* tables) {
  for (auto& plane : *tables) {
    for (std::int16_t& v : plane) v = data.ConsumeIntegral<std::int16_t>();
  }
}

std::string AnyText(FuzzedDataProvider& data) { return data.ConsumeRandomLengthString(160); }

Thumbnail AnyThumbnail(FuzzedDataProvider& data) {
  Thumbnail t;
  t.name = AnyText(data);
  t.width = data.ConsumeIntegral<std::uint32_t>();
  t.height = data.ConsumeIntegral<std::uint32_t>();
  return t;
}

// A review as the record may hold it, every field any value.
std::shared_ptr<ImageReview> AnyReview(FuzzedDataProvider& data) {
  auto r = std::make_shared<ImageReview>();
  r->haveBefore = data.ConsumeBool();
  r->haveAfter = data.ConsumeBool();
  r->oneTable = data.ConsumeBool();
  AnyLevels(data, &r->before);
  AnyLevels(data, &r->after);
  AnyTables(data, &r->tables);
  r->beforeLarge = AnyThumbnail(data);
  r->beforeSmall = AnyThumbnail(data);
  r->afterLarge = AnyThumbnail(data);
  r->afterSmall = AnyThumbnail(data);
  r->error = AnyText(data);
  return r;
}

std::vector<std::uint8_t> AnyPixels(FuzzedDataProvider& data, std::size_t bytes) {
  std::vector<std::uint8_t> pixels = data.ConsumeBytes<std::uint8_t>(bytes);
  // What the input runs out of repeats, so every size can be had.
  std::size_t had = pixels.size();
  pixels.resize(bytes);
  for (std::size_t k = had; k < bytes; ++k) pixels[k] = had > 0 ? pixels[k % had] : 0;
  return pixels;
}

void CheckThumbnail(const Thumbnail& t, std::uint32_t box) {
  if (t.name.empty()) return;
  if (t.width < 1 || t.height < 1 || t.width > box || t.height > box) std::abort();
}

void CheckShares(const PlaneLevels& levels) {
  for (const auto& plane : levels) {
    double sum = 0;
    for (float v : plane) {
      if (!(v >= 0 && v <= 1)) std::abort();
      sum += v;
    }
    if (sum != 0 && std::fabs(sum - 1) > 1e-3) std::abort();
  }
}

// A review gathered as a run gathers it: the pixels before, then a result of
// the same layout (or, rarely, of another size) after.
std::shared_ptr<ImageReview> GatheredReview(FuzzedDataProvider& data, std::size_t index) {
  const std::uint32_t width = data.ConsumeIntegralInRange<std::uint32_t>(0, 700);
  const std::uint32_t height =
      data.ConsumeIntegralInRange<std::uint32_t>(0, width == 0 ? 700 : 24000 / width);
  const std::uint32_t planes = data.ConsumeBool() ? 4 : 3;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> before = AnyPixels(data, count * planes);
  std::vector<std::uint8_t> mask;
  const bool masked = data.ConsumeBool();
  if (masked) mask = AnyPixels(data, data.ConsumeBool() ? count : data.ConsumeIntegral<std::uint8_t>());
  char stem[16];
  std::snprintf(stem, sizeof stem, "%04zu", index + 1);
  auto r = std::make_shared<ImageReview>();
  ReviewBefore(r.get(), before.data(), width, height, planes, masked ? &mask : nullptr, pageFolder,
               stem);
  std::uint32_t afterWidth = width, afterHeight = height;
  if (data.ConsumeIntegralInRange(0, 7) == 0) {
    afterWidth = data.ConsumeIntegralInRange<std::uint32_t>(0, width);
    afterHeight = data.ConsumeIntegralInRange<std::uint32_t>(0, height);
  }
  std::vector<std::uint8_t> after =
      AnyPixels(data, static_cast<std::size_t>(afterWidth) * afterHeight * planes);
  ReviewAfter(r.get(), after.data(), afterWidth, afterHeight, planes, pageFolder, stem);
  if (!r->haveBefore || !r->haveAfter || r->places != nullptr || r->mask != nullptr) std::abort();
  CheckShares(r->before);
  CheckShares(r->after);
  for (const auto& plane : r->tables) {
    for (std::int16_t v : plane) {
      if (v < -1 || v > 255) std::abort();
    }
  }
  // Every thumbnail fits its box; one that could not be made says why.
  for (const Thumbnail* t : {&r->beforeLarge, &r->afterLarge}) CheckThumbnail(*t, kLargeThumbnail);
  for (const Thumbnail* t : {&r->beforeSmall, &r->afterSmall}) CheckThumbnail(*t, kSmallThumbnail);
  if ((width == 0 || height == 0) && !r->beforeLarge.name.empty()) std::abort();
  if (r->beforeLarge.name.empty() && r->error.empty()) std::abort();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  if (VIPS_INIT((*argv)[0]) != 0) std::abort();
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  const char* work = std::getenv("ORVANE_FUZZ_WORK");
  pageFolder = std::string(work != nullptr && *work != 0 ? work : "/dev/shm") +
               "/orvane-fuzz-report-" + std::to_string(getpid());
  if (mkdir(pageFolder.c_str(), 0700) != 0 || mkdir((pageFolder + "/img").c_str(), 0700) != 0) {
    std::abort();
  }
  std::atexit([] {
    EmptyImageFolder();
    rmdir((pageFolder + "/img").c_str());
    rmdir(pageFolder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > 1 << 16) return -1;
  FuzzedDataProvider data(bytes, size);
  ReportPage page;
  page.title = AnyText(data);
  page.generator = AnyText(data);
  page.maskPath = AnyText(data);
  page.strength = AnyDouble(data);
  page.seconds = AnyDouble(data);
  page.reference.name = AnyText(data);
  page.reference.isImage = data.ConsumeBool();
  page.reference.maskPath = AnyText(data);
  page.reference.thumbnail = AnyThumbnail(data);
  if (data.ConsumeBool()) {
    PlaneLevels levels;
    AnyLevels(data, &levels);
    page.reference.levels = levels;
  }
  if (data.ConsumeBool()) {
    PlaneTables series;
    AnyTables(data, &series);
    page.series = series;
  }
  const std::size_t images = data.ConsumeIntegralInRange<std::size_t>(0, 5);
  bool gathered = false;
  for (std::size_t i = 0; i < images; ++i) {
    PageImage image;
    image.input = AnyText(data);
    image.output = AnyText(data);
    image.status = static_cast<PageStatus>(data.ConsumeIntegralInRange(0, 3));
    image.message = AnyText(data);
    for (int k = data.ConsumeIntegralInRange(0, 2); k > 0; --k) image.notes.push_back(AnyText(data));
    image.seconds = AnyDouble(data);
    switch (data.ConsumeIntegralInRange(0, 2)) {
      case 1:
        image.review = AnyReview(data);
        break;
      case 2:
        // One image an input goes through libvips: the thumbnails cost.
        if (!gathered) image.review = GatheredReview(data, i);
        gathered = true;
        break;
      default:
        break;
    }
    page.images.push_back(std::move(image));
  }
  CheckPage(RenderReportPage(page), images);

  // The page's address as the command prints it: nothing a terminal or a
  // browser could read as more than one path.
  const std::string url = FileUrl("/" + page.reference.name);
  if (url.compare(0, 8, "file:///") != 0) std::abort();
  for (std::size_t k = 7; k < url.size(); ++k) {
    char c = url[k];
    if (c == '%') {
      if (k + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[k + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(url[k + 2]))) {
        std::abort();
      }
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("/-._~", c) == nullptr) {
      std::abort();
    }
  }
  EmptyImageFolder();
  return 0;
}
