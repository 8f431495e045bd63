// pixel_exchange.cpp - input, output and mask buffers over the image.
//
// The rectangles and plane numbers come from the module and are checked
// against the image before anything is copied; buffers are sized from the
// checked rectangles, which lie inside an image already held in memory, so
// their sizes cannot overflow. Buffers hold exactly the requested
// planes, interleaved, with rows packed at their own stride.
#include "host/pixel_exchange.h"

#include <cstdlib>
#include <cstring>

namespace {

using Buffer = ExchangeBuffer;
using Area = ExchangeArea;

// Buffers up to this size stay from one run to the next: a batch of
// photographs then reuses two buffers instead of mapping and faulting in
// new ones each time, which under Wine cost as much as the copies. Larger
// ones go at once, so a huge image does not crowd the 32-bit address space
// of the next run.
constexpr std::size_t kMostKeptBytes = 64u << 20;

bool Empty(const HostRect& r) { return r.top >= r.bottom || r.left >= r.right; }

bool AllZero(const HostRect& r) {
  return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// An area is fine when it is empty, or lies inside the image with its planes.
bool Inside(const Image& image, const HostRect& r, int lo, int hi, bool planesMatter) {
  if (AllZero(r)) return true;
  if (r.top < 0 || r.left < 0 || r.top > r.bottom || r.left > r.right) return false;
  if (r.bottom > image.height || r.right > image.width) return false;
  if (Empty(r) || !planesMatter) return true;
  return lo >= 0 && lo <= hi && hi < image.planes;
}

bool Reserve(Buffer* b, std::size_t size) {
  if (b->size >= size && b->data != nullptr) return true;
  std::free(b->data);
  b->data = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  b->size = b->data == nullptr ? 0 : size;
  return b->data != nullptr;
}

void Release(Buffer* b) {
  std::free(b->data);
  *b = Buffer{};
}

Area AreaOf(const HostRect& r, int lo, int hi) {
  Area a;
  a.rect = r;
  a.loPlane = lo;
  a.planes = hi - lo + 1;
  a.rowBytes = static_cast<std::size_t>(r.right - r.left) * static_cast<std::size_t>(a.planes);
  return a;
}

std::size_t BytesOf(const Area& a) {
  return static_cast<std::size_t>(a.rect.bottom - a.rect.top) * a.rowBytes;
}

enum class Direction { kToBuffer, kToImage };

// Moves the area's planes between the image and a buffer of packed rows.
void CopyArea(Image& image, const Area& a, std::uint8_t* buffer, Direction direction) {
  std::size_t stride = static_cast<std::size_t>(image.width) * image.planes;
  bool toBuffer = direction == Direction::kToBuffer;
  for (int y = a.rect.top; y < a.rect.bottom; ++y) {
    std::uint8_t* pixel = PixelData(image) + static_cast<std::size_t>(y) * stride +
                          static_cast<std::size_t>(a.rect.left) * image.planes + a.loPlane;
    std::uint8_t* packed = buffer + static_cast<std::size_t>(y - a.rect.top) * a.rowBytes;
    if (a.planes == image.planes) {
      std::memcpy(toBuffer ? packed : pixel, toBuffer ? pixel : packed, a.rowBytes);
      continue;
    }
    for (int x = a.rect.left; x < a.rect.right; ++x) {
      std::memcpy(toBuffer ? packed : pixel, toBuffer ? pixel : packed,
                  static_cast<std::size_t>(a.planes));
      packed += a.planes;
      pixel += image.planes;
    }
  }
}

void CopyMask(const SelectionMask& mask, int imageWidth, const HostRect& r,
              std::uint8_t* buffer) {
  std::size_t width = static_cast<std::size_t>(r.right - r.left);
  for (int y = r.top; y < r.bottom; ++y) {
    std::memcpy(buffer + static_cast<std::size_t>(y - r.top) * width,
                mask.data() + static_cast<std::size_t>(y) * imageWidth + r.left, width);
  }
}

// Whole rows of every plane lie in the image as a buffer would hold them, so
// the image itself can be handed out: with no copy either way and no buffer
// beside the image. Input alone, output alone, or both over the same rows
// (the module reads each pixel before it writes it); input and output over
// different rows are copies, so that what it writes does not change what it
// has still to read.
bool WholeRows(const Image& image, const Area& a) {
  return a.rect.left == 0 && a.rect.right == image.width && a.loPlane == 0 &&
         a.planes == image.planes;
}

bool SameRows(const Area& a, const Area& b) {
  return a.rect.top == b.rect.top && a.rect.bottom == b.rect.bottom;
}

void ClearDelivery(FilterRecord* r) {
  r->inData = r->outData = r->maskData = nullptr;
  r->inRowBytes = r->outRowBytes = r->maskRowBytes = 0;
}

}  // namespace

void AttachImage(PixelExchange* exchange, FilterRecord* record, Image* image,
                 const SelectionMask* mask, const StopTest& stop) {
  DetachImage(exchange);
  exchange->record = record;
  exchange->image = image;
  exchange->mask = (mask != nullptr && !mask->empty()) ? mask : nullptr;
  exchange->stop = stop;
  exchange->requests = 0;
  exchange->outputsTaken = 0;
}

void TakeOutputBack(PixelExchange* exchange) {
  if (!exchange->outPending) return;
  CopyArea(*exchange->image, exchange->outArea, exchange->out.data, Direction::kToImage);
  exchange->outPending = false;
  ++exchange->outputsTaken;
}

std::int16_t DeliverRequest(PixelExchange* exchange) {
  if (exchange->record == nullptr || exchange->image == nullptr) return kHostRequestOutsideImage;
  TakeOutputBack(exchange);
  FilterRecord* r = exchange->record;
  Image& image = *exchange->image;
  ClearDelivery(r);
  ++exchange->requests;
  if (StopRequested(exchange->stop)) return kResultUserCancelled;

  if (!Inside(image, r->inRect, r->inLoPlane, r->inHiPlane, true) ||
      !Inside(image, r->outRect, r->outLoPlane, r->outHiPlane, true) ||
      !Inside(image, r->maskRect, 0, 0, false)) {
    return kHostRequestOutsideImage;
  }
  bool wantIn = !Empty(r->inRect);
  bool wantOut = !Empty(r->outRect);
  bool wantMask = !Empty(r->maskRect) && exchange->mask != nullptr;
  Area inArea = wantIn ? AreaOf(r->inRect, r->inLoPlane, r->inHiPlane) : Area{};
  Area outArea = wantOut ? AreaOf(r->outRect, r->outLoPlane, r->outHiPlane) : Area{};
  std::size_t maskBytes =
      wantMask ? static_cast<std::size_t>(r->maskRect.bottom - r->maskRect.top) *
                     static_cast<std::size_t>(r->maskRect.right - r->maskRect.left)
               : 0;
  bool inPlace = wantIn && WholeRows(image, inArea);
  bool outPlace = wantOut && WholeRows(image, outArea);
  if (wantIn && wantOut && (!inPlace || !outPlace || !SameRows(inArea, outArea))) {
    inPlace = outPlace = false;
  }
  if (inPlace) {
    r->inData = PixelData(image) + static_cast<std::size_t>(inArea.rect.top) * inArea.rowBytes;
    r->inRowBytes = static_cast<std::int32_t>(inArea.rowBytes);
    wantIn = false;
  }
  if (outPlace) {
    r->outData = PixelData(image) + static_cast<std::size_t>(outArea.rect.top) * outArea.rowBytes;
    r->outRowBytes = static_cast<std::int32_t>(outArea.rowBytes);
    ++exchange->outputsTaken;
    wantOut = false;
  }
  if ((wantIn && !Reserve(&exchange->in, BytesOf(inArea))) ||
      (wantOut && !Reserve(&exchange->out, BytesOf(outArea))) ||
      (wantMask && !Reserve(&exchange->maskBuffer, maskBytes))) {
    return kResultOutOfMemory;
  }
  if (wantIn) {
    CopyArea(image, inArea, exchange->in.data, Direction::kToBuffer);
    r->inData = exchange->in.data;
    r->inRowBytes = static_cast<std::int32_t>(inArea.rowBytes);
  }
  if (wantOut) {
    // The output starts as the image's pixels, as an editor hands it out.
    CopyArea(image, outArea, exchange->out.data, Direction::kToBuffer);
    r->outData = exchange->out.data;
    r->outRowBytes = static_cast<std::int32_t>(outArea.rowBytes);
    exchange->outArea = outArea;
    exchange->outPending = true;
  }
  if (wantMask) {
    CopyMask(*exchange->mask, image.width, r->maskRect, exchange->maskBuffer.data);
    r->maskData = exchange->maskBuffer.data;
    r->maskRowBytes = r->maskRect.right - r->maskRect.left;
  }
  return 0;
}

void ReleaseExchangeBuffers(PixelExchange* exchange) {
  Release(&exchange->in);
  Release(&exchange->out);
  Release(&exchange->maskBuffer);
}

void DetachImage(PixelExchange* exchange) {
  if (exchange->record != nullptr) ClearDelivery(exchange->record);
  for (Buffer* b : {&exchange->in, &exchange->out, &exchange->maskBuffer}) {
    if (b->size > kMostKeptBytes) Release(b);
  }
  exchange->outPending = false;
  exchange->record = nullptr;
  exchange->image = nullptr;
  exchange->mask = nullptr;
  exchange->stop = StopTest{};  // its context lived only as long as the run
}
