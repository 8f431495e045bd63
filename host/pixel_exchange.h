// pixel_exchange.h - the host's side of the advance-state protocol: it hands
// the module exactly the rectangles and planes it asks for, and takes its
// output back into the image.
//
// Portable: it touches only the exchange it is given, the record and the
// image attached to it. One exchange serves one run; the session owns it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/host_interface.h"
#include "host/image.h"
#include "host/stop_test.h"

// Codes the host's advance-state callback answers besides 0, kResultOutOfMemory
// and kResultUserCancelled.
enum : std::int16_t {
  kHostRequestOutsideImage = -50,  // a rectangle or plane range the image does not have
};

struct ExchangeBuffer {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

struct ExchangeArea {
  HostRect rect{};
  int loPlane = 0;
  int planes = 0;
  std::size_t rowBytes = 0;
};

struct PixelExchange {
  FilterRecord* record = nullptr;
  Image* image = nullptr;
  const SelectionMask* mask = nullptr;  // null: no selection
  StopTest stop;
  ExchangeBuffer in, out, maskBuffer;
  ExchangeArea outArea;
  bool outPending = false;  // the last request handed out an output buffer
  int requests = 0;         // advance-state requests served
  int outputsTaken = 0;     // outputs taken back into the image (or handed out in it)
};

// The record and image of the run from now on; nothing is delivered yet.
void AttachImage(PixelExchange* exchange, FilterRecord* record, Image* image,
                 const SelectionMask* mask, const StopTest& stop);

// Takes back the output of the last request, then delivers the record's
// input, output and mask rectangles. Whole rows of every plane (input alone,
// output alone, or both over the same rows) are the image's own rows, not
// copies. Answers 0,
// kResultUserCancelled when the user asked to stop, kHostRequestOutsideImage
// for an area or plane range that is not in the image (nothing is delivered
// then), or kResultOutOfMemory when memory runs out.
std::int16_t DeliverRequest(PixelExchange* exchange);

// Copies the output buffer of the last request into the image (once).
void TakeOutputBack(PixelExchange* exchange);

// Detaches the image; the record's addresses are nulled. Buffers of up to
// 64 MiB are kept for the next run, larger ones freed. The counts stay until
// the next AttachImage.
void DetachImage(PixelExchange* exchange);

// Frees the buffers DetachImage kept; the session does this when it closes.
void ReleaseExchangeBuffers(PixelExchange* exchange);
