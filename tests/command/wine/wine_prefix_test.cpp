// wine_prefix_test.cpp - the environment a host without a window is started
// with.
#include "command/wine/wine_prefix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result is compared as a whole, in order: both display variables go, the others keep their
// places, and the switch follows the existing arguments. XDISPLAY stays, so a name that merely
// ends in DISPLAY is no match.
TEST(BatchLaunch, SilentHostsGetNoDisplayNorWindowAndKeepTheRestOfTheEnvironment) {
  HostLaunch launch;
  launch.argv = {"wine", "orvane-host.exe"};
  launch.environment = {"DISPLAY=:0", "WINEPREFIX=/p", "WAYLAND_DISPLAY=wayland-0", "XDISPLAY=x"};
  HostLaunch silent = WithoutDisplay(launch);
  EXPECT_EQ(silent.environment, (std::vector<std::string>{"WINEPREFIX=/p", "XDISPLAY=x"}));
  EXPECT_EQ(silent.argv,
            (std::vector<std::string>{"wine", "orvane-host.exe", "--no-window"}));
}

}  // namespace
