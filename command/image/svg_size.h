// svg_size.h - the size an SVG declares, read with librsvg before libvips
// opens the file: past libvips' own limit on a side its loader cannot set
// the width or height, leaves it at 1 and makes a sliver of the file.
#pragma once

#include <string>

// True when the file is an SVG (as libvips tells one) whose size in pixels
// is known, at 72 dots an inch as libvips reads it: *width and *height.
bool SvgDeclaredSize(const std::string& path, double* width, double* height);
