// status_printer.cpp - stdout and stderr under one lock; the progress line
// is erased before any other line and drawn again after it.
#include "command/status/status_printer.h"

#include <unistd.h>

#include "command/status/outcome.h"

StatusPrinter::StatusPrinter(std::FILE* out, std::FILE* err, bool terminal)
    : out_(out), err_(err), terminal_(terminal), errTerminal_(isatty(fileno(err)) != 0) {}

namespace {

// On a terminal a control character of a line (a file name may hold an
// escape sequence) shows as '?', as ls shows it there; into a file or a pipe
// the line goes byte for byte.
std::string Shown(const std::string& line, bool terminal) {
  if (!terminal) return line;
  std::string shown = line;
  for (char& c : shown) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f) c = '?';
  }
  return shown;
}

}  // namespace

void StatusPrinter::Erase() {
  if (!progress_.empty()) std::fputs("\r\033[K", out_);
}

void StatusPrinter::Draw() {
  if (!progress_.empty()) std::fputs(progress_.c_str(), out_);
  std::fflush(out_);
}

void StatusPrinter::ToErr(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  std::fflush(out_);
  std::fputs(text.c_str(), err_);
  std::fflush(err_);
  Draw();
}

void StatusPrinter::Line(const std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  std::fputs(Shown(line, terminal_).c_str(), out_);
  std::fputc('\n', out_);
  Draw();
}

void StatusPrinter::Note(const std::string& about, const std::string& note) {
  Line("  note: " + about + ": " + note);
}

void StatusPrinter::Failure(const std::string& message) {
  ToErr("orvane: " + Shown(message, errTerminal_) + "\n");
}

void StatusPrinter::Report(const Outcome& outcome) {
  if (!outcome.failed()) return;
  Failure(outcome.failure());
  Relay(outcome.said());
}

void StatusPrinter::Notice(const std::string& message) {
  ToErr("orvane: " + Shown(message, errTerminal_) + "\n");
}

void StatusPrinter::Relay(const std::string& text) {
  if (text.empty()) return;
  ToErr(text.back() == '\n' ? text : text + "\n");
}

void StatusPrinter::Text(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  std::fputs(text.c_str(), out_);
  Draw();
}

void StatusPrinter::Library(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    // libjxl's traces name its source file first: "./lib/jxl/decode.cc:1182: ..."
    if (text.compare(at, 10, "./lib/jxl/") != 0) kept.append(text, at, end - at);
    at = end;
  }
  if (!kept.empty()) ToErr(kept);
}

void StatusPrinter::Progress(const std::string& line) {
  if (!terminal_) return;
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  progress_ = Shown(line, true);
  Draw();
}

void StatusPrinter::EndProgress() {
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  progress_.clear();
  std::fflush(out_);
}

void StatusPrinter::Flush() {
  std::lock_guard<std::mutex> hold(lock_);
  std::fflush(out_);
  std::fflush(err_);
}

StatusPrinter& Status() {
  // Never destroyed: exit() runs the static destructors while threads that
  // are not ours (libvips', GLib's, a codec's) may still write to stderr,
  // which leads here, and a stop can end the run at any point of a batch.
  static StatusPrinter* printer = new StatusPrinter(stdout, stderr, isatty(STDOUT_FILENO) != 0);
  return *printer;
}

namespace {

ssize_t FromLibrary(void*, const char* bytes, std::size_t size) {
  Status().Library(std::string(bytes, size));
  return static_cast<ssize_t>(size);
}

}  // namespace

void RouteLibraryOutput() {
  Status();  // made first, over the real stderr
  cookie_io_functions_t io{nullptr, FromLibrary, nullptr, nullptr};
  std::FILE* stream = fopencookie(nullptr, "w", io);
  if (stream == nullptr) return;
  // Unbuffered: each write is the printer's at once, nothing is left to
  // flush at exit.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  stderr = stream;
}
