// wait_clock.h - the pause before a pass touches the file or asks for pixels.
#pragma once

#include <cstdint>

// Returns once the seconds clock reads at least n more than at the call,
// pausing briefly between readings rather than spinning.
void WaitClockSeconds(std::int64_t n);
