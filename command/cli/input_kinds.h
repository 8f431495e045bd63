// input_kinds.h - what a name given as an image is, looked at before any
// run: an image libvips reads, a clip (by its extension, as ffmpeg takes
// it), a folder, or another file (a sidecar's .xmp, an .mp3), so each can be
// said as what it is instead of failing as an image.
//
// A batch (several images, or a --from list) skips other files with one line
// each and grades the rest; an image's result must be an image and a clip's
// a clip, which is the command line's fault when it is not.
#pragma once

#include <string>
#include <vector>

#include "command/cli/arguments.h"

enum class InputKind {
  kImage,
  kClip,
  kFolder,
  kOther,    // a regular file no loader takes
  kUnknown,  // missing, unreadable or not a regular file: its decode says why
};

InputKind KindOf(const std::string& path);

// "" when input's result may be named output; otherwise the usage error's
// line (a folder given as an image, an image's result to a clip's
// extension, or a clip's to an image's).
std::string KindProblem(const std::string& input, const std::string& output);
// The same, with input's kind already looked at.
std::string KindProblem(const std::string& input, InputKind kind, const std::string& output);

// Whether the command line's images (and a list's) are a batch, in which
// other files are skipped.
bool IsBatch(const Arguments& arguments, std::size_t images);

// Each image's kind looked at once: in a batch, the other files are taken
// out, each said in one line ("a.xmp: skipped, not an image or clip"), and
// failed when that leaves none; then each result's name is held to its
// image's kind (KindProblem). "" when the images are good to plan.
std::string CheckInputKinds(const Arguments& arguments, std::vector<std::string>* images);
