// image_list.cpp - a non-blocking open, reads under poll(), and the checks
// that the bytes are a list of names.
#include "command/image_list.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "command/arguments.h"
#include "command/signals.h"

namespace {

// What a list's bytes are not: a binary file (an image given by mistake)
// holds a NUL byte early on, which no file name can hold.
bool LooksBinary(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

bool ReadAllOf(int fd, const std::string& shown, std::string* text, std::string* error) {
  char buffer[1 << 16];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {StopDescriptor(), POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (StopSignal() != 0) {
      error->clear();
      return false;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      *error = "cannot read the list " + shown + ": " + std::strerror(errno);
      return false;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      *error = "cannot read the list " + shown + ": " +
               (errno == EISDIR ? std::string("it is a folder") : std::strerror(errno));
      return false;
    }
    if (got == 0) return true;
    if (text->size() + static_cast<std::size_t>(got) > kMostListBytes) {
      *error = "the list " + shown + " is longer than " + std::to_string(kMostListBytes >> 20) +
               " MiB; give it in parts";
      return false;
    }
    text->append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

bool ReadImageList(const std::string& from, std::vector<std::string>* names, std::string* error) {
  std::string text;
  const std::string shown = from == "-" ? "on standard input" : from;
  if (from == "-") {
    if (!ReadAllOf(STDIN_FILENO, shown, &text, error)) return false;
  } else {
    // Not blocked in open by a FIFO without a writer: the wait is in poll().
    int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      *error = "cannot read the list " + from + ": " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      *error = "cannot read the list " + from + ": it is a folder";
      return false;
    }
    bool read = ReadAllOf(fd, shown, &text, error);
    close(fd);
    if (!read) return false;
  }
  if (LooksBinary(text)) {
    *error = "the list " + shown + " is not a list of names, one a line (it holds binary data)";
    return false;
  }
  *names = SplitImageList(text);
  return true;
}
