// held_entries.h - the hidden files and folders a run makes for itself and
// holds by an flock while they are its own, so another run can tell them
// from those a killed run left, which no one holds.
#pragma once

// Whether name (in the folder open at at, or AT_FDCWD) still is the entry
// open at fd; a link there is not followed.
bool StillNamed(int fd, int at, const char* name);

// What MakeHeldFolder gives back besides an errno of mkdtemp's.
constexpr int kHeldFolderTakenEachTime = -1;

// A new folder made from pattern (ending in XXXXXX, as mkdtemp's), held by
// an flock on *held, its name left in pattern. One that another run took for
// an orphan and removed before the lock was on it is made again, up to four
// times. 0; else mkdtemp's errno or kHeldFolderTakenEachTime.
int MakeHeldFolder(char* pattern, int* held);
