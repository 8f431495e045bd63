// stb_roundtrip.cpp - the baseline of the host's overhead: decode an image
// and encode it again with stb alone, exactly as orvane.exe does (same
// library, same settings, same format choice by extension).
//   stb_roundtrip.exe IN OUT
#include <cstdio>

#include <stb_image.h>

#include "host/image_files.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load(argv[1], &width, &height, &channels, 3);
  if (pixels == nullptr) return 1;
  bool ok = WriteImageDirect(argv[2], width, height, 3, pixels);
  stbi_image_free(pixels);
  return ok ? 0 : 1;
}
