// status_printer.cpp - stdout and stderr under one lock; the progress line
// is erased before any other line and drawn again after it.
#include "command/status_printer.h"

#include <unistd.h>

#include "command/outcome.h"

// Writes whole lines to two streams under one mutex while keeping a progress line at the bottom of
// the terminal. Each write erases that line, puts out its text and draws the line again from
// progress_. Erase and Draw expect the lock to be held; the mutex is not recursive, so Note,
// Failure, Report, Notice and Relay leave the locking to the method they call.
StatusPrinter::StatusPrinter(std::FILE* out, std::FILE* err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void StatusPrinter::Erase() {
  // Carriage return, then clear to the end of the line. progress_ is filled only on a terminal, so
  // no escape sequence reaches a file or pipe.
  if (!progress_.empty()) std::fputs("\r\033[K", out_);
}

void StatusPrinter::Draw() {
  if (!progress_.empty()) std::fputs(progress_.c_str(), out_);
  std::fflush(out_);
}

void StatusPrinter::ToErr(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  // stdout is buffered: the erasure must reach the terminal before the text on stderr does.
  std::fflush(out_);
  std::fputs(text.c_str(), err_);
  std::fflush(err_);
  Draw();
}

void StatusPrinter::Line(const std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  Draw();
}

void StatusPrinter::Note(const std::string& about, const std::string& note) {
  Line("  note: " + about + ": " + note);
}

void StatusPrinter::Failure(const std::string& message) { ToErr("orvane: " + message + "\n"); }

void StatusPrinter::Report(const Outcome& outcome) {
  if (!outcome.failed()) return;
  Failure(outcome.failure());
  Relay(outcome.said());
}

void StatusPrinter::Notice(const std::string& message) { ToErr("orvane: " + message + "\n"); }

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

void StatusPrinter::Progress(const std::string& line) {
  if (!terminal_) return;
  std::lock_guard<std::mutex> hold(lock_);
  Erase();
  progress_ = line;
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
  static StatusPrinter printer(stdout, stderr, isatty(STDOUT_FILENO) != 0);
  return printer;
}
