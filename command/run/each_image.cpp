// each_image.cpp - ForEachImage over the command's one pool (parallel_for.h).
#include "command/run/each_image.h"

#include <optional>
#include <vector>

#include "command/os/parallel_for.h"

Outcome ForEachImage(std::size_t count, const std::function<Outcome(std::size_t)>& step) {
  std::vector<std::optional<Outcome>> outcomes(count);
  // One thread a core: each step decodes or fills on its own, bound by the
  // processor.
  ParallelFor(count, [&](std::size_t i) {
    outcomes[i] = step(i);
    return outcomes[i]->done();
  });
  for (const std::optional<Outcome>& o : outcomes) {
    if (o && o->stopped()) return *o;
  }
  for (const std::optional<Outcome>& o : outcomes) {
    if (o && o->failed()) return *o;
  }
  return Outcome::Done();
}
