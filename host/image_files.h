// image_files.h - images and masks from files and back, through stb.
//
// In: PNG, JPEG, BMP, TGA (and what else stb reads). Grayscale becomes RGB and
// 16-bit becomes 8-bit, each with a note for the user; transparency is kept as
// a fourth plane. Out: by the file's extension (.png, .jpg/.jpeg, .bmp, .tga),
// PNG for any other; always to a temporary file beside the target, moved into
// place only when it was written whole.
#pragma once

#include <string>

#include "host/image.h"

// The largest side the filter interface can describe (16-bit coordinates).
constexpr int kLargestSide = 32767;

bool LoadImageFile(const std::string& path, Image* image, std::string* note, std::string* error);

// What can be known of an image or a mask before decoding it: it exists, its
// header reads, and its size fits (a mask: the image's size). For checking
// every file of a command before its first run changes anything.
bool CheckImageFile(const std::string& path, int* width, int* height, std::string* error);
bool CheckMaskFile(const std::string& path, int width, int height, std::string* error);

// A grayscale image of width x height; other images are read as their
// luminance.
bool LoadMaskFile(const std::string& path, int width, int height, SelectionMask* mask,
                  std::string* error);

bool SaveImageFile(const std::string& path, const Image& image, std::string* note,
                   std::string* error);

// Writes pixels (planes 3 or 4) to path in the format of its extension, with
// no temporary file; false on failure.
bool WriteImageDirect(const std::string& path, int width, int height, int planes,
                      const unsigned char* pixels);
