// layer_io.h - the pixels of a GIMP drawable and of its image's selection,
// read through GEGL, and the module's result written back through the
// drawable's shadow buffer.
//
// Only the drawable's part under the selection (its mask intersection) is
// read and written. Writing merges the shadow buffer with an undo step;
// GIMP itself blends it by the selection there, in linear light, so nothing
// here blends. It touches only the drawable and image it is handed.
#pragma once

#include <libgimp/gimp.h>

#include <cstdint>
#include <string>

struct LayerRegion {
  gint32 drawable = -1;
  gint32 image = -1;
  // The drawable's mask intersection, in its own coordinates.
  gint x = 0, y = 0, width = 0, height = 0;
  // The drawable's place on the canvas, where the selection lies.
  gint offsetX = 0, offsetY = 0;
  bool alpha = false;
  // More than 8 bits a plane, or 8-bit linear: read and written as floats.
  bool deep = false;
  bool selection = false;  // the image has a selection
};

// Whether the module can run on the drawable of this image, and where: an
// indexed image, a layer group, a drawable of another image and an empty
// intersection with the selection are refused, with one line in *error.
bool FindRegion(gint32 image, gint32 drawable, LayerRegion* region, std::string* error);

// The pixel format the region is read and written in: R'G'B' or R'G'B'A,
// u8 or float (grey layers too, as RGB).
const Babl* RegionFormat(const LayerRegion& region);
std::uint32_t RegionPlanes(const LayerRegion& region);

// The region's pixels in RegionFormat, rows top to bottom, into `into`
// (width x height x planes bytes, or floats for a deep region).
bool ReadRegion(const LayerRegion& region, void* into, std::string* error);

// The selection over the region as linear coverage, one byte a pixel
// ("Y u8": 0 not selected, 255 wholly), into width x height bytes.
bool ReadSelection(const LayerRegion& region, std::uint8_t* into, std::string* error);

// The module's output (RegionFormat) into the drawable through its shadow
// buffer, merged with an undo step and the display updated.
bool WriteRegion(const LayerRegion& region, const void* from, std::string* error);
