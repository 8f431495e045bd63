// pixel_exchange.h - the host's side of the advance-state protocol: it hands
// the module exactly the rectangles and planes it asks for, and takes its
// output back into the image.
//
// One run at a time (the host calls the module on one thread).
#pragma once

#include <cstdint>

#include "host/image.h"
#include "shell/host_interface.h"

// The record and image of the run from now on; nothing is delivered yet.
void AttachImage(FilterRecord* record, Image* image, const SelectionMask* mask);

// Takes back the output of the last request, then delivers the record's
// input, output and mask rectangles. Answers 0, -128 when the user asked to
// stop, kHostRequestOutsideImage for an area or plane range that is not in the
// image (nothing is delivered then), or -108 when memory runs out.
std::int16_t DeliverRequest();

// Copies the output buffer of the last request into the image (once).
void TakeOutputBack();

// Frees every buffer and detaches the image; the record's addresses are nulled.
void DetachImage();

int RequestsServed();
