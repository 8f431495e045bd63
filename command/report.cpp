// report.cpp - stdout and stderr under one lock; the progress line is erased
// before any other line and drawn again after it.
#include "command/report.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex lock;
std::string progress;  // the line on the terminal now, or empty
bool OnTerminal() {
  static const bool terminal = isatty(STDOUT_FILENO) != 0;
  return terminal;
}

void EraseProgress() {
  if (!progress.empty()) std::fputs("\r\033[K", stdout);
}

void DrawProgress() {
  if (!progress.empty()) std::fputs(progress.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

void Fail(const std::string& message) {
  std::lock_guard<std::mutex> hold(lock);
  EraseProgress();
  std::fflush(stdout);
  std::fprintf(stderr, "orvane: %s\n", message.c_str());
  std::fflush(stderr);
  DrawProgress();
}

void Say(const std::string& line) {
  std::lock_guard<std::mutex> hold(lock);
  EraseProgress();
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  DrawProgress();
}

void ShowProgress(const std::string& line) {
  if (!OnTerminal()) return;
  std::lock_guard<std::mutex> hold(lock);
  EraseProgress();
  progress = line;
  DrawProgress();
}

void ClearProgress() {
  std::lock_guard<std::mutex> hold(lock);
  EraseProgress();
  progress.clear();
  std::fflush(stdout);
}
