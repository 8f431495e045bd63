// prepare_host.cpp - the host's and the module's files looked at before Wine
// is asked anything, so each problem is said in Linux words.
#include "command/cli/prepare_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "command/cli/said.h"
#include "command/os/paths.h"
#include "command/wine/wine_names.h"

namespace {

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// A Windows module starts with the "MZ" of its DOS header; anything else
// would only reach Wine to come back as "Module not found".
bool LooksLikeWindowsModule(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;  // the host says why it cannot be read
  char head[2] = {0, 0};
  ssize_t got = read(fd, head, sizeof head);
  close(fd);
  return got == 2 && head[0] == 'M' && head[1] == 'Z';
}

}  // namespace

std::string HostProgram(const Arguments& a) {
  return a.host.empty() ? CommandFolder() + "/orvane-host.exe" : a.host;
}

std::string DialogNeed(const Arguments& a) { return a.dialog ? "--dialog" : ""; }

Outcome Prepare(const Arguments& a, const std::string& needsDisplay, WinePrefix* prefix,
                HostLaunch* launch) {
  std::string error;
  std::string host = HostProgram(a);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Failed("cannot find the host program " + host +
                  (a.host.empty() ? " (scripts/build.sh builds it)" : ""));
  }
  if (!a.plugin.empty()) {
    bool found = stat(a.plugin.c_str(), &st) == 0;
    if (!found || !S_ISREG(st.st_mode)) {
      return Failed("cannot load the filter module " + a.plugin + ": " +
                    (!found                ? std::string(std::strerror(errno))
                     : S_ISDIR(st.st_mode) ? std::string("it is a folder")
                                           : std::string("it is not a regular file")));
    }
  }
  // The host would name its default module in Windows' words.
  if (a.plugin.empty()) {
    std::string beside = FolderOf(host) + "/Orvane.8bf";
    if (stat(beside.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return Failed("cannot load the filter module " + beside +
                    ": no such file (the host program takes the one beside it; --plugin PATH "
                    "names another)");
    }
  }
  if (!a.plugin.empty() && !LooksLikeWindowsModule(a.plugin)) {
    return Failed("cannot load the filter module " + a.plugin +
                  ": it is not a Windows module (a filter is a DLL, such as Orvane.8bf)");
  }
  if (!needsDisplay.empty() && !HaveDisplay()) {
    return Failed(needsDisplay + " needs a display, and there is none");
  }
  if (!ResolveWinePrefix(prefix, &error) || !EnsureWinePrefix(prefix, &error)) {
    return Failed(error);
  }
  std::string hostToRun, moduleToLoad;
  if (!WineNamesFor(AbsolutePath(host), a.plugin.empty() ? "" : AbsolutePath(a.plugin),
                    &hostToRun, &moduleToLoad, &error)) {
    return Failed(error);
  }
  // The host names its default module from its own folder.
  ShowModuleAs(moduleToLoad.empty() ? FolderOf(hostToRun) + "/Orvane.8bf" : moduleToLoad,
               a.plugin.empty() ? FolderOf(host) + "/Orvane.8bf" : a.plugin);
  *launch = HostLaunchFor(*prefix, hostToRun, moduleToLoad);
  return Outcome::Done();
}
