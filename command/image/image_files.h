// image_files.h - images in and out through libvips: decoding
// (image_decode.h), the metadata a result carries over (image_metadata.h)
// and saving (image_save.h), and starting libvips for them.
// Call InitImageFiles once before anything else of these.
#pragma once

#include <string>

#include "command/image/image_decode.h"
#include "command/image/image_save.h"
#include "command/image/vips_support.h"

bool InitImageFiles(const char* programName, std::string* error);

// Whether libvips has a loader for the file at path, from its first bytes
// (it opens the file to look). Only for regular files: a FIFO would wait.
bool LibvipsReads(const std::string& path);
