// paths.cpp - path text, and realpath() for the folders.
#include "command/os/paths.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

// Works on path text and asks the system only for the current folder and for resolved links.
// EntryKey builds on the others: it makes the path absolute, splits it into folder and name,
// resolves the folder and joins the two again.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  // get_current_dir_name has no length limit of its own.
  char* here = get_current_dir_name();
  std::string folder = here != nullptr ? here : ".";
  std::free(here);
  if (path.empty() || path == ".") return folder;
  return folder == "/" ? "/" + path : folder + "/" + path;
}

std::string FolderOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  // A run of slashes leaves some behind: "a//b" is cut to "a/" here, then trimmed to "a".
  std::string folder = p.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string Extension(const std::string& path) {
  std::string name = BaseName(path);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string EntryKey(const std::string& path) {
  std::string absolute = AbsolutePath(path);
  std::string name = BaseName(absolute);
  // Only the folder has to exist for this to resolve; if it does not, its unresolved text is used.
  char* folder = realpath(FolderOf(absolute).c_str(), nullptr);
  std::string resolved = folder != nullptr ? folder : FolderOf(absolute);
  std::free(folder);
  // A last part of "." or ".." is no entry of its folder, so the whole path is resolved.
  if (name == "." || name == "..") {
    char* whole = realpath(absolute.c_str(), nullptr);
    std::string key = whole != nullptr ? whole : absolute;
    std::free(whole);
    return key;
  }
  return resolved == "/" ? "/" + name : resolved + "/" + name;
}
