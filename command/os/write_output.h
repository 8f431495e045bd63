// write_output.h - an output written whole or not at all, the one way every
// result, LUT and plot reaches its name: into its hidden temporary file
// (output_files.h), renamed over the output once the writing is done, and
// taken away on any other ending. A full disk is said in the system's words
// ("No space left on device"): libvips says "write error" of it and ffmpeg
// names no cause.
#pragma once

#include <functional>
#include <string>

#include "command/os/output_files.h"
#include "command/status/outcome.h"

// Whether a write to path that failed with failure ran out of room: the
// file system is full now, the failure says so, or it names no cause and a
// write of this run already found that file system full (another worker may
// have freed room since). Each full disk seen is remembered for the run.
bool FullDiskSeen(const std::string& path, const std::string& failure);

// write fills the temporary file, by its descriptor or by its path. Done
// once the output is in place; failed with write's line, the temporary
// file's or the rename's, or the full disk's when the file system the
// output goes to ran out of room (FullDiskSeen); stopped when write was.
Outcome WriteOutput(const std::string& output,
                    const std::function<Outcome(TemporaryOutput* into)>& write,
                    TemporaryOutput::GoneFolder gone = TemporaryOutput::GoneFolder::kFail);
