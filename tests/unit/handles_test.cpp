// Handles through the host's services and through the module's own fallback.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/host_handles.h"

TEST(SystemHandleTest, PlaceholderBuilds) { EXPECT_FALSE(HandleServicesUsable(nullptr)); }
