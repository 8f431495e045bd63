// counted_selection.h - which of a layer's pixels the module counts: those
// more than half selected, and of a layer with transparency only those more
// than half opaque, as the orvane command counts an image's.
//
// Pure: it reads the pixels and the selection it is handed and touches
// nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The mask to hand the module with pixels of `planes` bytes (3 or 4), given
// the editor's selection (one byte a pixel, 0 to 255; empty for none):
//   - a layer without transparency: the selection as it is;
//   - with transparency: 255 where alpha is above 128 and the selection (if
//     any) above 128, 0 elsewhere; the selection as it is again when that
//     leaves nothing, so a layer transparent everywhere counts as an opaque
//     one would.
// Empty means: no mask, every pixel counts.
std::vector<std::uint8_t> CountedSelection(const std::uint8_t* pixels, std::size_t count,
                                           std::uint32_t planes,
                                           const std::vector<std::uint8_t>& selection);

// Whether the module would count any pixel under this mask (a byte above 128).
bool SelectsAnyPixel(const std::vector<std::uint8_t>& mask);
