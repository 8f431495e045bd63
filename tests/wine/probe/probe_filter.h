// probe_filter.h - a small filter module for the host's tests. It does what
// the test asks of it (ProbeScript) and writes down what the host gave it
// (ProbeLog); both are exported, so a test reaches them with GetProcAddress.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"

struct ProbeScript {
  HostRect rect;            // the area Start asks for (input, output and mask); empty: all
  std::int16_t loPlane;     // input and output planes
  std::int16_t hiPlane;
  std::int16_t bandRows;    // > 0: ask band by band through Continue instead
};

struct ProbeLog {
  int calls[64];            // selectors in the order they came
  int callCount;
  std::int16_t answers[64]; // what advance-state answered, request by request
  int answerCount;
  std::int32_t inRowBytes;
  std::int32_t maskRowBytes;
  std::uint8_t firstInput[8];   // first bytes of the first input buffer
  std::uint8_t firstMask;
  HostBoolean haveMask;
  int runs;                 // kept in the parameters handle: survives runs
  bool windowIsReal;        // platform data's first word is a window
  bool handlesWork;         // new, lock, set size, get size, unlock, dispose
  FourCharCode modeRead;    // 'disP' from the descriptor at Start
  std::int16_t readerClose; // the reader's close code
  std::intptr_t dataWordSeen;
};
