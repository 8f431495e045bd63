// image_list.cpp - a non-blocking open, reads under poll(), and the checks
// that the bytes are a list of names.
#include "command/cli/image_list.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "command/cli/arguments.h"
#include "command/os/signals.h"

namespace {

// What a list's bytes are not: a binary file (an image given by mistake)
// holds a NUL byte early on, which no file name can hold.
bool LooksBinary(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

Outcome ReadAllOf(int fd, const std::string& shown, std::string* text) {
  char buffer[1 << 16];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {StopDescriptor(), POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (StopSignal() != 0) return Outcome::Stopped();
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Outcome::Failed("cannot read the list " + shown + ": " + std::strerror(errno));
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Outcome::Failed(
          "cannot read the list " + shown + ": " +
          (errno == EISDIR ? std::string("it is a folder") : std::strerror(errno)));
    }
    if (got == 0) return Outcome::Done();
    if (text->size() + static_cast<std::size_t>(got) > kMostListBytes) {
      return Outcome::Failed("the list " + shown + " is longer than " +
                             std::to_string(kMostListBytes >> 20) + " MiB; give it in parts");
    }
    text->append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

Outcome ReadImageList(const std::string& from, std::vector<std::string>* names) {
  std::string text;
  const std::string shown = from == "-" ? "on standard input" : from;
  if (from == "-") {
    Outcome read = ReadAllOf(STDIN_FILENO, shown, &text);
    if (!read.done()) return read;
  } else {
    // Not blocked in open by a FIFO without a writer: the wait is in poll().
    int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Outcome::Failed("cannot read the list " + from + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      return Outcome::Failed("cannot read the list " + from + ": it is a folder");
    }
    Outcome read = ReadAllOf(fd, shown, &text);
    close(fd);
    if (!read.done()) return read;
  }
  if (LooksBinary(text)) {
    return Outcome::Failed("the list " + shown +
                           " is not a list of names, one a line (it holds binary data)");
  }
  *names = SplitImageList(text);
  return Outcome::Done();
}

Outcome GatherImages(const Arguments& a, std::size_t skip, std::vector<std::string>* images) {
  images->assign(a.images.begin() + static_cast<std::ptrdiff_t>(skip), a.images.end());
  if (a.from.empty()) return Outcome::Done();
  std::vector<std::string> listed;
  Outcome read = ReadImageList(a.from, &listed);
  if (!read.done()) return read;
  images->insert(images->end(), listed.begin(), listed.end());
  if (images->empty()) return Outcome::Failed("the list " + a.from + " names no image");
  return Outcome::Done();
}

std::vector<std::string> SplitImageList(const std::string& text) {
  std::vector<std::string> images;
  // An editor's byte order mark is no part of the first name.
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A name may begin or end with spaces; a line of nothing else is none.
    if (line.find_first_not_of(" \t\v\f\r") != std::string::npos) images.push_back(line);
    at = end + 1;
  }
  return images;
}
