// host_area.h - requesting the whole image from the host, and checking what
// the host delivered before a single byte of it is read.
//
// The host's rectangles, buffers and strides are outside input. A pass asks
// for its area with RequestWholeArea, which also refuses a delivery that is
// not the request, then measures the delivered buffers with MeasureBuffer;
// only a buffer that measures up is handed to a kernel.
// Every pass ends with EmptyRectangles (call/plugin_data.h), whatever
// happened before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "call/plugin_data.h"

// Bytes of one delivered pixel: planes 0, 1 and 2, one byte each.
constexpr std::int32_t kPixelBytes = 3;

// Rows and columns of a rectangle; both 0 when it is empty or inverted.
struct AreaSize {
  std::int32_t rows;
  std::int32_t columns;
};

AreaSize SizeOfRect(const HostRect& rect);

// Which areas a request asks for besides the input and the mask.
enum class RequestOutput { kNo, kYes };

// Asks for planes 0 to 2 of the whole filter rectangle as input (and as
// output when asked) and for the mask of the same rectangle, through one
// advance-state call. Stores the host's answer in the result word and
// returns it; a record without the callback gets kResultBadHostData.
//
// A host may answer 0 and still deliver something else than was asked: the
// walks are sized by the request, so after a 0 the input and mask
// rectangles (and the output rectangle, when asked for) must be the filter
// rectangle, the filter rectangle must be as it was, and the planes must be
// 0 to 2. Otherwise the answer becomes kResultBadHostData.
std::int16_t RequestWholeArea(PluginData* pluginData, RequestOutput output);

// True when a buffer can hold rows x columns pixels of pixelBytes each at the
// given row stride: present, a stride of at least one row of pixels, and a
// span that the address space can hold. All of it in 64-bit arithmetic.
bool MeasureBuffer(const void* buffer, std::int32_t rowBytes, AreaSize size,
                   std::int32_t pixelBytes);
