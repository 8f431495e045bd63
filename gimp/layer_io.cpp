// layer_io.cpp - GEGL buffers in and out of the drawable.
#include "gimp/layer_io.h"

namespace {

GeglRectangle Rectangle(const LayerRegion& region) {
  return GeglRectangle{region.x, region.y, region.width, region.height};
}

bool IsDeep(GimpPrecision precision) {
  return precision != GIMP_PRECISION_U8_GAMMA;
}

}  // namespace

bool FindRegion(gint32 image, gint32 drawable, LayerRegion* region, std::string* error) {
  // Comes first because the calls below take the id for a drawable that exists.
  if (!gimp_item_is_valid(drawable) || !gimp_item_is_drawable(drawable)) {
    *error = "there is no drawable to run on";
    return false;
  }
  if (gimp_item_get_image(drawable) != image) {
    *error = "the drawable is not one of the image's";
    return false;
  }
  if (gimp_item_is_group(drawable)) {
    *error = "a layer group holds no pixels of its own: choose one of its layers";
    return false;
  }
  if (gimp_drawable_is_indexed(drawable)) {
    *error = "an indexed image cannot be run: make it RGB first (Image > Mode > RGB)";
    return false;
  }
  region->drawable = drawable;
  region->image = image;
  // With no selection the intersection is the whole drawable, so the region is then the full
  // layer.
  if (!gimp_drawable_mask_intersect(drawable, &region->x, &region->y, &region->width,
                                    &region->height) ||
      region->width <= 0 || region->height <= 0) {
    *error = "the selection does not cover the layer";
    return false;
  }
  if (!gimp_drawable_offsets(drawable, &region->offsetX, &region->offsetY)) {
    *error = "cannot read the layer's place on the canvas";
    return false;
  }
  // Alpha and deep together fix the pixel format for both the read and the write, so they must not
  // change between the two.
  region->alpha = gimp_drawable_has_alpha(drawable);
  region->deep = IsDeep(gimp_image_get_precision(image));
  region->selection = !gimp_selection_is_empty(image);
  return true;
}

const Babl* RegionFormat(const LayerRegion& region) {
  // The primes ask babl for gamma-encoded values: a linear layer is converted on the way in and
  // back again on the way out.
  if (region.deep) return babl_format(region.alpha ? "R'G'B'A float" : "R'G'B' float");
  return babl_format(region.alpha ? "R'G'B'A u8" : "R'G'B' u8");
}

// Must agree with RegionFormat, since callers size their buffers by this count while GEGL fills
// them by the format.
std::uint32_t RegionPlanes(const LayerRegion& region) { return region.alpha ? 4 : 3; }

bool ReadRegion(const LayerRegion& region, void* into, std::string* error) {
  GeglBuffer* buffer = gimp_drawable_get_buffer(region.drawable);
  if (buffer == nullptr) {
    *error = "cannot read the layer's pixels";
    return false;
  }
  const GeglRectangle rect = Rectangle(region);
  // The automatic row stride packs the rows without padding, so the buffer needs exactly width x
  // height x planes values.
  gegl_buffer_get(buffer, &rect, 1.0, RegionFormat(region), into, GEGL_AUTO_ROWSTRIDE,
                  GEGL_ABYSS_NONE);
  // The buffer came with a reference that is the caller's to drop.
  g_object_unref(buffer);
  return true;
}

bool ReadSelection(const LayerRegion& region, std::uint8_t* into, std::string* error) {
  const gint32 selection = gimp_image_get_selection(region.image);
  // A negative id means there is no selection channel to open, and it ends in the same error as a
  // missing buffer.
  GeglBuffer* buffer = selection >= 0 ? gimp_drawable_get_buffer(selection) : nullptr;
  if (buffer == nullptr) {
    *error = "cannot read the selection";
    return false;
  }
  // The selection lies on the canvas; the region in the layer's coordinates.
  const GeglRectangle rect{region.x + region.offsetX, region.y + region.offsetY, region.width,
                           region.height};
  // A region at x 10 in a layer placed at 30 is read from canvas x 40. Without the offsets the
  // mask would be shifted against the pixels wherever the layer does not start at the canvas
  // origin.
  gegl_buffer_get(buffer, &rect, 1.0, babl_format("Y u8"), into, GEGL_AUTO_ROWSTRIDE,
                  GEGL_ABYSS_NONE);
  g_object_unref(buffer);
  return true;
}

bool WriteRegion(const LayerRegion& region, const void* from, std::string* error) {
  GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(region.drawable);
  if (shadow == nullptr) {
    *error = "cannot write the layer's pixels";
    return false;
  }
  const GeglRectangle rect = Rectangle(region);
  gegl_buffer_set(shadow, &rect, 0, RegionFormat(region), from, GEGL_AUTO_ROWSTRIDE);
  // The merge is done by GIMP in its own process, so the written tiles must be flushed to it
  // first, or the merge could work from stale ones.
  gegl_buffer_flush(shadow);
  g_object_unref(shadow);
  // This is the step that changes the layer; a failure before it leaves the drawable's own pixels
  // as they were.
  if (!gimp_drawable_merge_shadow(region.drawable, TRUE)) {
    *error = "GIMP did not take the result into the layer";
    return false;
  }
  // By now the result is in the layer, so a failure here concerns only the redraw, though the
  // caller still gets false.
  if (!gimp_drawable_update(region.drawable, region.x, region.y, region.width, region.height)) {
    *error = "GIMP did not redraw the layer";
    return false;
  }
  return true;
}
