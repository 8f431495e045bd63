// image_list.h - the images a command runs on: those of the command line,
// then the names of an --from list, read from a file, a pipe or standard
// input.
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

#include "command/cli/arguments.h"
#include "command/status/outcome.h"

constexpr std::size_t kMostListBytes = 64u << 20;

// from: a path, or "-" for standard input. Failed with one line; stopped
// when a stop signal ended the read.
Outcome ReadImageList(const std::string& from, std::vector<std::string>* names);

// The images of an --from list: one a line, lines of nothing but white space
// skipped, a final carriage return dropped (a list written on Windows), and
// a UTF-8 byte order mark at the start.
std::vector<std::string> SplitImageList(const std::string& text);

// The images a command runs on: the command line's after the first `skip`,
// then the list's. Failed also when they come to none.
Outcome GatherImages(const Arguments& arguments, std::size_t skip,
                     std::vector<std::string>* images);
