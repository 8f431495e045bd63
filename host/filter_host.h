// filter_host.h - one filter module in one host process, and the runs the
// host drives through its entry point.
//
// The session keeps what an editor keeps for a module while it runs: the
// module itself, its data word and its parameters handle, so a batch of runs
// is one sequence, as in an editor. A run hands the module a real filter
// record over an image in memory: handle services, the advance-state,
// abort-test and display-pixels callbacks, platform data with a window, and
// scripting descriptors.
//
// Everything a run needs lives in the session: the image, the copy of its
// mask, the pixels from before the run, the exchange that serves the
// module's requests, and the services (its handles and descriptor readers
// and writers). The test that says whether to stop comes with the run's
// request.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "contract/host_interface.h"
#include "host/filter_module.h"
#include "host/host_services.h"
#include "host/image.h"
#include "host/pixel_exchange.h"
#include "host/stop_test.h"

// The run in hand, from BeginRun to EndRun.
struct RunState {
  Image* image = nullptr;
  SelectionMask maskCopy;    // the module reads this copy, never the caller's mask
  Image original;            // the pixels before the run, when only the selection may change
  bool protectUnselected = false;
  PixelExchange exchange;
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
  RunState run;
  HostServices services;            // every handle and descriptor token the module was given
};

// Loads the module at modulePath (a Windows path, UTF-8) and, unless told
// not to, makes the hidden window (a host that shows nothing needs none).
// Messages name the module shownAs, or modulePath when it is empty.
bool OpenFilterSession(const std::string& modulePath, FilterSession* session,
                       std::string* error, const std::string& shownAs = "",
                       bool window = true);
void CloseFilterSession(FilterSession* session);

struct RunRequest {
  FourCharCode mode = 0;    // reaches the module as the recorded 'disP'
  bool showDialog = false;  // play info 1: the module shows its dialog
  StopTest stop;            // asked by the abort test and each request; none: never
};

struct RunOutcome {
  std::int16_t result = 0;      // the first non-zero result word, or 0
  std::int16_t selector = 0;    // the call that gave it
  std::string hostError;        // set when the host itself ended the run
  FourCharCode recordedMode = 0;  // the mode Finish handed back, 0 if none
  int requests = 0;             // advance-state requests served
  int continueCalls = 0;
  bool outputTaken = false;     // the module handed back output into the image
};

// A whole run: Parameters, Prepare, Start, Continue while a rectangle is set,
// Finish. The image is changed only by output the module handed back.
RunOutcome RunFilter(FilterSession* session, Image* image, const SelectionMask* mask,
                     const RunRequest& request);

// The steps of a run, for callers that drive the selectors themselves:
// BeginRun sets up the record over image (and mask), CallSelector makes one
// call and takes back the output of its requests, EndRun takes back what is
// left, detaches the image (blending by the mask when the module may only
// change the selection) and releases the run's descriptor.
// BeginRun answers false, with nothing set up, when the host has no memory
// for the copies of the mask and image the run needs.
bool BeginRun(FilterSession* session, Image* image, const SelectionMask* mask,
              const RunRequest& request);
std::int16_t CallSelector(FilterSession* session, std::int16_t selector);
void EndRun(FilterSession* session);

// Selector 0 with an about record owned by the host's window; answers the
// module's result word.
std::int16_t ShowModuleAbout(FilterSession* session);

// What the host served so far in this run.
int RequestsServed(const FilterSession& session);
