// image_files.cpp - the one place stb's implementations are compiled.
//
// Sizes are checked from the file's header before anything is decoded, so an
// image the host could not hold is refused with a clear message instead of
// failing half-way.
#include "host/image_files.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// A run holds the image, the input, output and mask buffers and, while
// loading, stb's decoded copy: about twice the planes and seven bytes a
// pixel. Beyond this a 32-bit process runs out of address space.
constexpr std::uint64_t kLargestWorkingSet = 2600ull * 1024 * 1024;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Extension(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot));
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The checks a file's header allows before it is decoded: it exists, stb
// reads its header, and its size fits the filter interface and this process.
bool CheckImageHeader(const std::string& path, int* widthOut, int* heightOut, int* channelsOut,
                      std::string* error) {
  if (!FileExists(path)) {
    *error = "cannot read " + path + ": no such file";
    return false;
  }
  int width = 0, height = 0, channels = 0;
  if (!stbi_info(path.c_str(), &width, &height, &channels)) {
    *error = "cannot read " + path + ": " + stbi_failure_reason();
    return false;
  }
  if (width > kLargestSide || height > kLargestSide) {
    *error = path + " is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels; the filter interface takes at most " + std::to_string(kLargestSide) +
             " a side";
    return false;
  }
  int planes = (channels == 2 || channels == 4) ? 4 : 3;
  std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels * static_cast<std::uint64_t>(2 * planes + 7) > kLargestWorkingSet) {
    *error = path + " is too large for a 32-bit process (" + std::to_string(width) + " x " +
             std::to_string(height) + " pixels)";
    return false;
  }
  *widthOut = width;
  *heightOut = height;
  *channelsOut = channels;
  return true;
}

}  // namespace

bool CheckImageFile(const std::string& path, int* width, int* height, std::string* error) {
  int channels = 0;
  return CheckImageHeader(path, width, height, &channels, error);
}

bool CheckMaskFile(const std::string& path, int width, int height, std::string* error) {
  if (!FileExists(path)) {
    *error = "cannot read the mask " + path + ": no such file";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  if (!stbi_info(path.c_str(), &w, &h, &channels)) {
    *error = "cannot read the mask " + path + ": " + stbi_failure_reason();
    return false;
  }
  if (w != width || h != height) {
    *error = "the mask " + path + " is " + std::to_string(w) + " x " + std::to_string(h) +
             ", the image " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  return true;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* note, std::string* error) {
  note->clear();
  int width = 0, height = 0, channels = 0;
  if (!CheckImageHeader(path, &width, &height, &channels, error)) return false;
  int planes = (channels == 2 || channels == 4) ? 4 : 3;
  bool sixteen = stbi_is_16_bit(path.c_str()) != 0;
  stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, planes);
  if (data == nullptr) {
    *error = "cannot read " + path + ": " + stbi_failure_reason();
    return false;
  }
  image->width = width;
  image->height = height;
  image->planes = planes;
  // The decoder's own size counts: the header read above may have come from
  // another reading of the file.
  const std::uint64_t loaded = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  image->pixels.assign(data, data + loaded * static_cast<std::uint64_t>(planes));
  stbi_image_free(data);
  if (channels <= 2) *note = "grayscale, converted to RGB";
  if (sixteen) *note += std::string(note->empty() ? "" : "; ") + "16-bit, converted to 8-bit";
  return true;
}

bool LoadMaskFile(const std::string& path, int width, int height, SelectionMask* mask,
                  std::string* error) {
  if (!CheckMaskFile(path, width, height, error)) return false;
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 1);
  if (data == nullptr) {
    *error = "cannot read the mask " + path + ": " + stbi_failure_reason();
    return false;
  }
  mask->assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  stbi_image_free(data);
  return true;
}

bool WriteImageDirect(const std::string& path, int width, int height, int planes,
                      const unsigned char* pixels) {
  std::string ext = Extension(path);
  if (ext == ".jpg" || ext == ".jpeg") {
    return stbi_write_jpg(path.c_str(), width, height, planes, pixels, 95) != 0;
  }
  if (ext == ".bmp") return stbi_write_bmp(path.c_str(), width, height, planes, pixels) != 0;
  if (ext == ".tga") return stbi_write_tga(path.c_str(), width, height, planes, pixels) != 0;
  return stbi_write_png(path.c_str(), width, height, planes, pixels, width * planes) != 0;
}

bool SaveImageFile(const std::string& path, const Image& image, std::string* note,
                   std::string* error) {
  note->clear();
  std::string ext = Extension(path);
  if ((ext == ".jpg" || ext == ".jpeg") && image.planes == 4) {
    *note = "JPEG keeps no transparency; it was left out";
  }
  const bool known = ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" ||
                     ext == ".tga";
  if (!known) {
    *note = (ext.empty() ? std::string("no extension") : "no writer for " + ext) +
            ": written as PNG";
  }
  // The temporary file keeps the target's extension, so it is written in the
  // target's format.
  std::string temporary = path + ".orvane-" + std::to_string(GetCurrentProcessId()) +
                          (ext.empty() ? ".png" : ext);
  bool written = WriteImageDirect(temporary, image.width, image.height, image.planes,
                                  image.pixels.data());
  if (written &&
      MoveFileExA(temporary.c_str(), path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileA(temporary.c_str());
  *error = "cannot write " + path;
  return false;
}
