// filter_host.h - one filter module in one host process, and the runs the
// host drives through its entry point.
//
// The session keeps what an editor keeps for a module while it runs: the
// module itself, its data word and its parameters handle, so a batch of runs
// is one sequence, as in an editor. A run hands the module a real filter
// record over an image in memory: handle services, the advance-state,
// abort-test and display-pixels callbacks, platform data with a window, and
// scripting descriptors.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/filter_module.h"
#include "host/image.h"
#include "shell/host_interface.h"

// Codes the host's advance-state callback answers besides 0.
enum : std::int16_t {
  kHostRequestOutsideImage = -50,  // a rectangle or plane range the image does not have
};

struct FilterSession {
  FilterModule module;
  std::intptr_t data = 0;           // the module's data word
  HostHandle parameters = nullptr;  // the module's parameters handle
  HWND window = nullptr;            // hidden main window, owner of the module's windows
  PlatformData platform{nullptr};
  FilterRecord record{};            // the record of the run in progress
  DescriptorParameters scripting{};
  std::int16_t result = 0;          // the result word
};

bool OpenFilterSession(const std::string& modulePath, FilterSession* session,
                       std::string* error);
void CloseFilterSession(FilterSession* session);

struct RunRequest {
  FourCharCode mode = 0;    // reaches the module as the recorded 'disP'
  bool showDialog = false;  // play info 1: the module shows its dialog
};

struct RunOutcome {
  std::int16_t result = 0;      // the first non-zero result word, or 0
  std::int16_t selector = 0;    // the call that gave it
  std::string hostError;        // set when the host itself ended the run
  FourCharCode recordedMode = 0;  // the mode Finish handed back, 0 if none
  int requests = 0;             // advance-state requests served
  int continueCalls = 0;
};

// A whole run: Parameters, Prepare, Start, Continue while a rectangle is set,
// Finish. The image is changed only by output the module handed back.
RunOutcome RunFilter(FilterSession* session, Image* image, const SelectionMask* mask,
                     const RunRequest& request);

// The steps of a run, for callers that drive the selectors themselves:
// BeginRun sets up the record over image (and mask), CallSelector makes one
// call and takes back the output of its requests, EndRun releases the
// buffers and the run's descriptor.
void BeginRun(FilterSession* session, Image* image, const SelectionMask* mask,
              const RunRequest& request);
std::int16_t CallSelector(FilterSession* session, std::int16_t selector);
void EndRun(FilterSession* session);

// Selector 0 with an about record owned by the host's window.
void ShowModuleAbout(FilterSession* session);

// What the host served so far in this run.
int RequestsServed();
