// link_walk.h - where a path leads, walked one name at a time as the kernel
// walks it, the folder it ends in held open, so that a later step changes
// what was looked at and not what the path names by then.
//
// A symbolic link in a folder that anyone may write and that has the sticky
// bit (as /tmp) is followed only when its owner is the folder's owner or us:
// the kernel's protected_symlinks rule, kept here whatever the system's
// setting, so another user cannot turn a name we write into one of theirs.
// Nothing here changes a file.
#pragma once

#include <sys/types.h>

#include <string>

struct WalkedPath {
  int folder = -1;           // O_PATH descriptor of the folder the path ends in (caller closes)
  std::string entry;         // the path of the last entry: as typed, or resolved when lastIsLink
  std::string name;          // the last entry's name, in folder ("." or ".." when the path ends so)
  bool throughLink = false;  // a link was followed on the way
  bool lastIsLink = false;   // the path's own last name was a link (and was followed)
  bool exists = false;       // something other than a link is at name
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
};

// What WalkPath gives back besides an errno.
constexpr int kLinkNotFollowed = -1;

// 0 with *walked filled; else an errno of the walk (ENOENT: a folder on the
// way is missing; ELOOP: too many links), or kLinkNotFollowed with *refused
// naming the link that the rule above keeps us from following. A missing
// last name is no error: walked->exists says so.
int WalkPath(const std::string& path, WalkedPath* walked, std::string* refused);
