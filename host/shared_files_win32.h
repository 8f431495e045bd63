// shared_files_win32.h - the files the command shares pixels through: a
// memory file of the command's, named by its Unix path, that the host maps
// for the run in hand instead of reading the image from its input.
//
// The host keeps each slot's file open from its share request on, and maps
// only the bytes of one run at a time, so a batch's images in flight cost
// the 32-bit address space one image, and what the command wrote is what the
// module reads (the mapping is the command's memory, not a copy of it).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/protocol.h"

struct SharedFiles {
  HANDLE file[kSharedSlots] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                               INVALID_HANDLE_VALUE};
};

// Opens the file at unixPath for the slot (an empty path only lets the slot
// go). False with one line in *error when it cannot be opened.
bool ShareFile(SharedFiles* files, int slot, const std::string& unixPath, std::string* error);

// The first bytes of the slot's file, mapped for reading and writing, or
// nullptr with one line in *error (no file shared, a file shorter than
// bytes, no room in the address space).
std::uint8_t* MapShared(SharedFiles* files, int slot, std::size_t bytes, std::string* error);
void UnmapShared(std::uint8_t* view);

void CloseSharedFiles(SharedFiles* files);
