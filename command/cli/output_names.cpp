// output_names.cpp - names joined from the image's folder, its name, the
// suffix and the output folder.
#include "command/cli/output_names.h"

#include "command/os/paths.h"

namespace {

// "a.jpg" -> "a-S.jpg"; "a" -> "a-S"; ".profile" -> ".profile-S".
std::string WithSuffix(const std::string& name, const std::string& suffix) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + "-" + suffix + name.substr(dot);
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folders of a relative image path as they are kept under the output
// folder ("" for none); "" with *problem set when the path leads out of the
// current folder.
std::string KeptFolders(const std::string& image, std::string* problem) {
  if (!image.empty() && image[0] == '/') {
    *problem = "--keep-folders keeps the folders of images named from the current folder, and " +
               image + " is an absolute path (run orvane from a folder above it, and name it "
               "from there)";
    return "";
  }
  std::string kept;
  std::size_t end = image.find_last_of('/');
  if (end == std::string::npos) return "";
  for (std::size_t at = 0; at < end;) {
    std::size_t slash = image.find('/', at);
    if (slash == std::string::npos || slash > end) slash = end;
    std::string part = image.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      *problem = "--keep-folders keeps the folders of images inside the current folder, and " +
                 image + " goes out of it through '..' (run orvane from a folder above it)";
      return "";
    }
    kept = Joined(kept, part);
  }
  return kept;
}

}  // namespace

bool NamesOutputs(const Arguments& a) {
  return !a.output.empty() || !a.outDir.empty() || !a.suffix.empty();
}

std::string OutputNameFor(const Arguments& a, const std::string& image, std::string* output) {
  if (!a.output.empty()) {
    *output = a.output;
    return "";
  }
  std::string name = BaseName(image);
  if (!a.suffix.empty()) name = WithSuffix(name, a.suffix);
  if (a.outDir.empty()) {
    // Beside the image, in the folder as it was typed.
    *output = image.find('/') == std::string::npos ? name : Joined(FolderOf(image), name);
    return "";
  }
  std::string folder = a.outDir;
  if (a.keepFolders) {
    std::string problem;
    std::string kept = KeptFolders(image, &problem);
    if (!problem.empty()) return problem;
    if (!kept.empty()) folder = Joined(folder, kept);
  }
  *output = Joined(folder, name);
  return "";
}
