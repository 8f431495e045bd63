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

// write fills the temporary file, by its descriptor or by its path. Done
// once the output is in place; failed with write's line, the temporary
// file's or the rename's, or the full disk's when the file system the
// output goes to has no room left; stopped when write was.
Outcome WriteOutput(const std::string& output,
                    const std::function<Outcome(TemporaryOutput* into)>& write,
                    TemporaryOutput::GoneFolder gone = TemporaryOutput::GoneFolder::kFail);
