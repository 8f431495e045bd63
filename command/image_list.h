// image_list.h - the names of an --from list, read from a file, a pipe or
// standard input.
//
// A list is text, one name a line; it is read through poll() beside the stop
// descriptor, so a stop signal ends a read that waits on a pipe (or a FIFO
// no writer has opened yet), and it is capped at kMostListBytes, so a device
// that never ends (/dev/zero) is one clear line, not a command that grows
// for ever.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kMostListBytes = 64u << 20;

// from: a path, or "-" for standard input. False with one line in *error,
// or with *error empty when a stop signal ended the read.
bool ReadImageList(const std::string& from, std::vector<std::string>* names, std::string* error);
