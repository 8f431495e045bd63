// wine_names.cpp - links with plain names for paths Windows cannot take.
#include "command/wine/wine_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "command/os/held_entries.h"
#include "command/os/paths.h"

namespace {

// Windows' own limit on a whole path, less room for Wine's drive prefix.
constexpr std::size_t kLongestPlainPath = 240;

bool IsDeviceName(const std::string& component) {
  std::string stem = component.substr(0, component.find('.'));
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const char* d : kDevices) {
    if (stem == d) return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// Windows adds ".dll" to a module's name that has no extension, so such a
// module is loaded through a link that has one.
bool HasExtension(const std::string& path) {
  std::string name = BaseName(path);
  std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

std::string linkFolder;

void RemoveLinkFolder() {
  if (linkFolder.empty()) return;
  unlink((linkFolder + "/orvane-host.exe").c_str());
  unlink((linkFolder + "/Orvane.8bf").c_str());
  rmdir(linkFolder.c_str());
  linkFolder.clear();
}

constexpr char kLinkFolderPrefix[] = "orvane-names-";

// Folders of links that no run holds (a run killed while it used its own):
// this user's, in the same place; each run holds a lock on its folder.
void RemoveOrphanedLinkFolders(const std::string& tmp) {
  DIR* dir = opendir(tmp.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, kLinkFolderPrefix, sizeof kLinkFolderPrefix - 1) != 0) continue;
    int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Unlocked: no run holds it (a run locks its own before it links in it,
    // and makes another when this one took the name first).
    if (fstat(fd, &st) == 0 && st.st_uid == getuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(fd, dirfd(dir), entry->d_name)) {
      unlinkat(fd, "orvane-host.exe", 0);
      unlinkat(fd, "Orvane.8bf", 0);
      unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR);
    }
    close(fd);
  }
  closedir(dir);
}

bool MakeLinkFolder(std::string* error) {
  if (!linkFolder.empty()) return true;
  const char* tmp = std::getenv("TMPDIR");
  std::string place = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  RemoveOrphanedLinkFolders(place);
  std::string pattern = place + "/" + kLinkFolderPrefix + "XXXXXX";
  // Held until the command ends (the descriptor is never closed), so no
  // other run takes it for an orphan.
  int held = -1;
  int made = MakeHeldFolder(&pattern[0], &held);
  if (made != 0) {
    *error = "cannot make a folder for the module's links in " + place + ": " +
             (made == kHeldFolderTakenEachTime ? "other runs took it each time"
                                               : std::strerror(made));
    return false;
  }
  linkFolder = pattern;
  std::atexit(RemoveLinkFolder);
  return true;
}

bool Link(const std::string& target, const char* name, std::string* linked, std::string* error) {
  std::string at = linkFolder + "/" + name;
  unlink(at.c_str());
  if (symlink(target.c_str(), at.c_str()) != 0) {
    *error = "cannot link " + target + " under a name Wine can take: " + std::strerror(errno);
    return false;
  }
  *linked = at;
  return true;
}

}  // namespace

bool WineCanName(const std::string& absolutePath) {
  if (absolutePath.size() > kLongestPlainPath) return false;
  std::size_t start = 0;
  while (start < absolutePath.size()) {
    std::size_t end = absolutePath.find('/', start);
    if (end == std::string::npos) end = absolutePath.size();
    std::string component = absolutePath.substr(start, end - start);
    if (!component.empty()) {
      if (component.find_first_of("\"*:<>?|\\") != std::string::npos) return false;
      char last = component.back();
      if ((last == '.' || last == ' ') && component != "." && component != "..") return false;
      if (IsDeviceName(component)) return false;
    }
    start = end + 1;
  }
  return true;
}

bool WineNamesFor(const std::string& host, const std::string& module, std::string* hostToRun,
                  std::string* moduleToLoad, std::string* error) {
  *hostToRun = host;
  *moduleToLoad = module;
  bool hostPlain = WineCanName(host);
  // The host finds its default module beside itself, so a linked host takes
  // its module along.
  std::string wanted = module.empty() && !hostPlain ? FolderOf(host) + "/Orvane.8bf" : module;
  bool modulePlain = wanted.empty() || (WineCanName(wanted) && HasExtension(wanted));
  if (hostPlain && modulePlain) return true;
  if (!MakeLinkFolder(error)) return false;
  if (!hostPlain && !Link(host, "orvane-host.exe", hostToRun, error)) return false;
  if (!modulePlain && !Link(wanted, "Orvane.8bf", moduleToLoad, error)) return false;
  return true;
}

namespace {

std::vector<std::pair<std::string, std::string>> shownModules;

// Z:\ and the path with backslashes: the drive Wine gives the Linux root.
std::string WindowsName(const std::string& absolutePath) {
  std::string name = "Z:" + absolutePath;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

}  // namespace

void ShowModuleAs(const std::string& loaded, const std::string& typed) {
  if (loaded.empty() || loaded == typed) return;
  shownModules.emplace_back(WindowsName(loaded), typed);
  shownModules.emplace_back(loaded, typed);
}

std::string WithModuleAsTyped(std::string text) {
  for (const auto& [loaded, typed] : shownModules) {
    for (std::size_t at = text.find(loaded); at != std::string::npos;
         at = text.find(loaded, at + typed.size())) {
      text.replace(at, loaded.size(), typed);
    }
  }
  return text;
}
