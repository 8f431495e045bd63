// wine_names_test.cpp - which paths go to Wine as they are, and the links
// made for those that cannot.
#include "command/wine/wine_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

TEST(WineNames, WhatWindowsCanName) {
  struct Case {
    const char* path;
    bool plain;
  };
  const Case cases[] = {
      {"/home/me/plug-ins/Orvane.8bf", true},
      {"/home/me/モジュール dir/probe pass.8bf", true},
      {"/home/me/it's (1) & co/x.8bf", true},
      {"/home/me/../x.8bf", true},
      {"/home/me/q\"uote.8bf", false},
      {"/home/me/star*/x.8bf", false},
      {"/home/me/a:b.8bf", false},
      {"/home/me/back\\slash.8bf", false},
      {"/home/me/con/x.8bf", false},
      {"/home/me/NUL.8bf", false},
      {"/home/me/com7.txt/x.8bf", false},
      {"/home/me/computer/x.8bf", true},
      {"/home/me/dot./x.8bf", false},
      {"/home/me/space /x.8bf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WineCanName(c.path), c.plain) << c.path;
  EXPECT_FALSE(WineCanName("/" + std::string(300, 'a') + "/x.8bf"));
}

TEST(WineNames, LinksOnlyWhatNeedsThem) {
  std::string host, module, error;
  ASSERT_TRUE(WineNamesFor("/opt/orvane/orvane-host.exe", "", &host, &module, &error));
  EXPECT_EQ(host, "/opt/orvane/orvane-host.exe");
  EXPECT_EQ(module, "");

  // A module Windows cannot name is linked; the host stays where it is.
  ASSERT_TRUE(WineNamesFor("/opt/orvane/orvane-host.exe", "/tmp/a\"b/m?.8bf", &host, &module,
                           &error));
  EXPECT_EQ(host, "/opt/orvane/orvane-host.exe");
  char target[PATH_MAX] = {0};
  ASSERT_GT(readlink(module.c_str(), target, sizeof target - 1), 0) << module;
  EXPECT_STREQ(target, "/tmp/a\"b/m?.8bf");
  EXPECT_TRUE(WineCanName(module));

  // So is a module without an extension, which Windows would look for with
  // ".dll" added.
  for (const char* bare : {"/opt/plug-ins/orvane", "/opt/plug.ins/.orvane"}) {
    ASSERT_TRUE(WineNamesFor("/opt/orvane/orvane-host.exe", bare, &host, &module, &error));
    char linked[PATH_MAX] = {0};
    ASSERT_GT(readlink(module.c_str(), linked, sizeof linked - 1), 0) << bare;
    EXPECT_STREQ(linked, bare);
    EXPECT_EQ(module.substr(module.size() - 4), ".8bf");
  }

  // A host that cannot be named is linked with the module beside it.
  ASSERT_TRUE(WineNamesFor("/opt/o*/orvane-host.exe", "", &host, &module, &error));
  EXPECT_TRUE(WineCanName(host));
  EXPECT_TRUE(WineCanName(module));
  ASSERT_GT(readlink(module.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/opt/o*/Orvane.8bf");
}

}  // namespace
