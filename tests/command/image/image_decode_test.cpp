// image_decode_test.cpp - a damaged file is refused every time, and a whole
// one is never refused for another's damage, while decodes run at once on
// several threads (each decode's warnings are its own).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "command/image/image_files.h"
#include "tests/command/fixtures.h"

namespace {

using vips::VImage;

std::string Bytes(void* data, size_t size) {
  std::string bytes(static_cast<char*>(data), size);
  g_free(data);
  return bytes;
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

class ImageDecode : public WithImageFiles {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WithImageFiles::SetUp());
    // Noise, so that half of each file's bytes is half of its pixels.
    VImage noise = VImage::gaussnoise(96, 64, VImage::option()->set("sigma", 80.0));
    VImage rgb = VImage::bandjoin({noise, noise.rot180(), noise.fliphor()}).cast(VIPS_FORMAT_UCHAR);
    size_t size = 0;
    void* data = nullptr;
    rgb.write_to_buffer(".png", &data, &size);
    std::string png = Bytes(data, size);
    rgb.write_to_buffer(".jpg", &data, &size);
    std::string jpeg = Bytes(data, size);
    Write(dir_ + "/whole.png", png);
    Write(dir_ + "/whole.jpg", jpeg);
    Write(dir_ + "/truncated.png", png.substr(0, png.size() / 2));
    Write(dir_ + "/truncated.jpg", jpeg.substr(0, jpeg.size() / 2));
    // A marker amid the pixels' data: libjpeg only warns, makes up the rest
    // and goes on.
    std::string corrupt = jpeg;
    corrupt.replace(corrupt.size() / 2, 2, "\xff\xd9");
    Write(dir_ + "/corrupt.jpg", corrupt);
  }
};

TEST_F(ImageDecode, DamageIsEachDecodesOwnWhileOthersRunBesideIt) {
  const struct {
    const char* name;
    bool whole;
  } files[] = {
      {"whole.png", true},     {"truncated.png", false}, {"whole.jpg", true},
      {"truncated.jpg", false}, {"corrupt.jpg", false},
  };
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::vector<std::vector<std::string>> wrong(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t f = 0; f < std::size(files); ++f) {
          const auto& file = files[(f + t) % std::size(files)];
          std::string path = dir_ + "/" + file.name;
          DecodedImage image;
          Outcome decoded = DecodeImage(path, ColourValues::kInSrgb, &image);
          std::vector<std::uint8_t> mask;
          Outcome asMask = DecodeMask(path, 96, 64, &mask);
          for (const Outcome* o : {&decoded, &asMask}) {
            bool right = file.whole ? o->done()
                                    : o->failed() && o->failure().find("cannot read") == 0 &&
                                          o->failure().find(path) != std::string::npos &&
                                          o->failure().find('\n') == std::string::npos;
            if (!right) wrong[t].push_back(std::string(file.name) + ": " + o->failure());
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& list : wrong) {
    for (const std::string& w : list) ADD_FAILURE() << w;
  }
}

}  // namespace
