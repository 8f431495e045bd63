// each_image.h - one step run over every image of a list on a pool of
// threads (as many as there are cores), each thread taking the next image in
// turn. A failure or a stop lets no further image start; the outcome is the
// stop when there was one, otherwise the first failure in the list's order.
#pragma once

#include <cstddef>
#include <functional>

#include "command/status/outcome.h"

Outcome ForEachImage(std::size_t count, const std::function<Outcome(std::size_t)>& step);
