// paths.h - Linux paths as text: joined, split and compared. Nothing here
// changes a file; messages keep the paths the user typed, these only help
// to decide what a path names.
#pragma once

#include <string>

// path from the current folder when it is relative; not resolved otherwise
// (symbolic links stay), and however deep the current folder is.
std::string AbsolutePath(const std::string& path);

// "a/b/c.png" -> "a/b"; "c.png" -> "."; "/c.png" -> "/".
std::string FolderOf(const std::string& path);

// "a/b/c.png" -> "c.png"; trailing slashes are not part of a name.
std::string BaseName(const std::string& path);

// The extension in lower case with its dot (".png"), or "" when the name
// has none (a leading dot, as in ".profile", starts no extension).
std::string Extension(const std::string& path);

// The one spelling of where path points: its folder resolved through every
// link, then its own name (itself not followed). Two outputs that land on the
// same entry have the same key even when neither exists yet.
std::string EntryKey(const std::string& path);
