// input_kinds.cpp - stat() for folders and regular files, the clip
// extensions of clip_formats, libvips' loaders for the rest.
#include "command/cli/input_kinds.h"

#include <sys/stat.h>

#include "command/cli/output_names.h"
#include "command/clip/clip_formats.h"
#include "command/image/image_files.h"
#include "command/os/paths.h"
#include "command/status/status_printer.h"

namespace {

// Extensions that name an image, whatever the bytes turn out to be: a file
// called a.png that no loader takes is a damaged image, which fails as one,
// not a sidecar to pass over.
constexpr const char* kImageExtensions[] = {
    ".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".tif", ".tiff", ".webp", ".gif", ".heic",
    ".heif", ".avif", ".jxl", ".svg", ".svgz", ".bmp", ".pbm", ".pgm", ".ppm", ".pnm",
    ".pfm", ".hdr", ".exr", ".fits", ".fit", ".jp2", ".j2k", ".jpx", ".ico", ".tga",
    ".psd", ".dng", ".cr2", ".nef", ".arw", ".orf", ".rw2", ".raf", ".pdf", ".mat", ".v",
};

bool NamesAnImage(const std::string& path) {
  std::string ext = Extension(path);
  for (const char* e : kImageExtensions) {
    if (ext == e) return true;
  }
  return false;
}

}  // namespace

InputKind KindOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return InputKind::kUnknown;
  if (S_ISDIR(st.st_mode)) return InputKind::kFolder;
  if (!S_ISREG(st.st_mode)) return InputKind::kUnknown;
  if (IsClipPath(path)) return InputKind::kClip;
  return NamesAnImage(path) || LibvipsReads(path) ? InputKind::kImage : InputKind::kOther;
}

std::string KindProblem(const std::string& input, const std::string& output) {
  return KindProblem(input, KindOf(input), output);
}

std::string KindProblem(const std::string& input, InputKind kind, const std::string& output) {
  if (kind == InputKind::kFolder) {
    return input + " is a folder, not an image (name the images in it, such as " + input +
           "/*.jpg)";
  }
  bool clipIn = kind == InputKind::kClip;
  bool clipOut = IsClipPath(output);
  // What the file holds decides, where it can be told; a name that cannot
  // be looked at yet goes by its extension.
  if (kind == InputKind::kUnknown) clipIn = IsClipPath(input);
  if (!clipIn && clipOut && kind != InputKind::kOther) {
    return "cannot write " + output + " from " + input +
           ": an image's result is an image, and " + output +
           " names a clip (give it an image's extension, such as .png or .jpg)";
  }
  if (clipIn && !clipOut) {
    return "cannot write " + output + " from " + input + ": a clip's result is a clip, and " +
           output + " names an image (give it a clip's extension, such as .mp4)";
  }
  return "";
}

bool IsBatch(const Arguments& a, std::size_t images) { return images > 1 || !a.from.empty(); }

std::string CheckInputKinds(const Arguments& a, std::vector<std::string>* images) {
  bool batch = IsBatch(a, images->size());
  std::vector<std::string> kept;
  std::string firstSkipped;
  for (const std::string& image : *images) {
    InputKind kind = KindOf(image);
    if (batch && kind == InputKind::kOther) {
      Status().Line(image + ": skipped, not an image or clip");
      if (firstSkipped.empty()) firstSkipped = image;
      continue;
    }
    std::string output;
    if (NamesOutputs(a) && OutputNameFor(a, image, &output).empty()) {
      std::string problem = KindProblem(image, kind, output);
      if (!problem.empty()) return problem;
    }
    kept.push_back(image);
  }
  if (kept.empty() && !firstSkipped.empty()) {
    return "no image to work on: " + firstSkipped +
           (images->size() > 1 ? " and the others are" : " is") + " not an image or clip";
  }
  images->swap(kept);
  return "";
}
