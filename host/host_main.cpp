// host_main.cpp - orvane-host.exe: loads one filter module and serves the
// host protocol (docs/host-protocol.md) on its standard input and output.
//
//   orvane-host.exe [--module PATH] [--no-window]
//
// --no-window: a host that shows nothing (a batch's, with no display) makes
// no hidden window, and so never loads the window system.
//
// Exit status: 0 after quit or the end of the input; 1 when the module does
// not load (after one describe answer that says why); 2 for arguments it
// does not take; 3 when the input breaks or an answer cannot be written.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "host/filter_host.h"
#include "host/module_path_win32.h"
#include "host/request_queue.h"
#include "host/serve_requests.h"
#include "host/std_streams_win32.h"

namespace {

constexpr int kExitModuleDidNotLoad = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStream = 3;

// The console handler runs on a thread of its own and takes no context.
RequestQueue* consoleQueue = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && consoleQueue != nullptr) {
    StopAllRuns(consoleQueue);
    return TRUE;
  }
  return FALSE;
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "orvane-host: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ByteWriter out = TakeProtocolOutput();
  // Plain line feeds: the command shows these lines when the host dies.
  _setmode(_fileno(stderr), _O_BINARY);
  bool moduleGiven = false;
  bool window = true;
  std::wstring moduleArgument;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--module" && i + 1 < argc && !moduleGiven) {
      moduleGiven = true;
      moduleArgument = argv[++i];
    } else if (arg == L"--no-window" && window) {
      window = false;
    } else {
      Fail("usage: orvane-host.exe [--module PATH] [--no-window]");
      return kExitUsage;
    }
  }
  FilterSession session;
  std::string error;
  ModulePath module = DefaultModulePath();
  bool found = !moduleGiven || ModulePathFromArgument(moduleArgument, &module, &error);
  if (!found || !OpenFilterSession(module.load, &session, &error, module.shown, window)) {
    Fail(error);
    WriteAnswer(out, DescribeAnswer(nullptr, module.shown, error));
    return kExitModuleDidNotLoad;
  }

  // Never freed: the reader thread may still wait on the input when the
  // process ends, and must not find its queue gone.
  auto* queue = new RequestQueue;
  consoleQueue = queue;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  std::thread reader([queue] { ReadRequests(ProtocolInput(), queue); });
  reader.detach();

  ServeEnd end = ServeRequests(&session, queue, out, module.shown, &error);
  CloseFilterSession(&session);
  if (end == ServeEnd::kBrokenInput) {
    Fail("the request stream broke: " + error);
    return kExitStream;
  }
  if (end == ServeEnd::kOutputClosed) {
    Fail(error);
    return kExitStream;
  }
  return 0;
}
