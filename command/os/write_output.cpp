// write_output.cpp - Create, write, Commit, and the look at the disk.
#include "command/os/write_output.h"

#include <cerrno>
#include <cstring>

Outcome WriteOutput(const std::string& output,
                    const std::function<Outcome(TemporaryOutput* into)>& write,
                    TemporaryOutput::GoneFolder gone) {
  TemporaryOutput temporary;
  std::string error;
  Outcome written = temporary.Create(output, &error, gone) ? write(&temporary)
                                                           : Outcome::Failed(error);
  if (written.done() && !temporary.Commit(&error)) written = Outcome::Failed(error);
  // Looked at before the partial file goes, while it still fills the disk.
  if (written.failed() &&
      NoRoomLeft(temporary.path().empty() ? output : temporary.path())) {
    written = Outcome::Failed("cannot write " + output + ": " + std::strerror(ENOSPC));
  }
  return written;
}
