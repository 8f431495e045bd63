// signals.cpp - a self-pipe: the handler writes one byte and nobody reads it,
// so the read end stays readable for every poller from then on.
#include "command/os/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace {

std::atomic<int> stopSignal{0};
int pipeEnds[2] = {-1, -1};

void MakePipe() {
  if (pipeEnds[0] >= 0) return;
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) pipeEnds[0] = pipeEnds[1] = -1;
}

void OnStop(int signal) {
  int expected = 0;
  stopSignal.compare_exchange_strong(expected, signal);
  if (pipeEnds[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(pipeEnds[1], &byte, 1);
    (void)ignored;
  }
}

}  // namespace

void InstallStopHandlers() {
  MakePipe();
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int StopSignal() {
  return stopSignal.load();
}

int StopDescriptor() {
  MakePipe();
  return pipeEnds[0];
}

int StopExitCode() {
  return 128 + stopSignal.load();
}

void RequestStopForTest(int signal) {
  OnStop(signal);
}
