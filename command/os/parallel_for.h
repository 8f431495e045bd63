// parallel_for.h - one loop over the indices of a list on a pool of threads,
// the calling thread among them, each thread taking the next index in turn.
// It knows nothing of images or of the stop signal: a step that should end
// the loop early says so by its answer.
#pragma once

#include <cstddef>
#include <functional>

// Runs step(i) for every i in [0, count) on up to `most` threads (0: one a
// core), never more threads than indices. Once a step answers false, no
// index that was not yet taken is handed out. Returns when every step that
// was taken has ended.
void ParallelFor(std::size_t count, const std::function<bool(std::size_t)>& step,
                 unsigned most = 0);
