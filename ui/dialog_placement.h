// dialog_placement.h - where the mode dialog goes, from plain numbers.
//
// The Win32 side gathers the reference window's client rectangle (in screen
// coordinates), the caption-button width, the dialog's size and the screen
// size; this computes the dialog's top-left corner. No system calls here.
#pragma once

#include <cstdint>

struct DialogPlacementInput {
  std::int32_t referenceLeft;    // client rectangle of the owner (or desktop),
  std::int32_t referenceTop;     // in screen coordinates
  std::int32_t referenceRight;
  std::int32_t referenceBottom;
  std::int32_t captionButtonWidth;  // the system's width of a caption button
  bool hasSystemMenu;               // the dialog's style carries a system menu
  std::int32_t dialogWidth;         // the dialog's window rectangle
  std::int32_t dialogHeight;
  std::int32_t screenWidth;
  std::int32_t screenHeight;
};

struct DialogPosition {
  std::int32_t x;
  std::int32_t y;
};

// Centres the dialog across the reference, a third of the free height down,
// shifted left by the (corrected) caption-button width, and pulls it back
// onto the screen at the right and bottom edges only; never to a negative
// coordinate there, but the left and top may go negative.
DialogPosition ComputeDialogPosition(const DialogPlacementInput& input);
