// about_command.cpp - one request with no image and its answer; the
// module's description in the user's names for its files.
#include "command/cli/about_command.h"

#include <string>

#include "command/cli/command_version.h"
#include "command/cli/prepare_host.h"
#include "command/cli/said.h"
#include "command/os/paths.h"
#include "command/status/status_printer.h"
#include "command/wine/host_process.h"
#include "command/wine/wine_names.h"
#include "command/wine/wine_prefix.h"

namespace {

// The request and its answer, with the Wine prefix it was asked in.
Outcome AskHost(const Arguments& a, RequestKind kind, const std::string& needsDisplay,
                HostAnswer* answer, WinePrefix* prefix) {
  HostLaunch launch;
  Outcome step = Prepare(a, needsDisplay, prefix, &launch);
  if (!step.done()) return step;
  HostProcess host;
  if (!(step = Said(host.Start(launch))).done()) return step;
  HostRequest request;
  request.kind = kind;
  step = host.Exchange(request, answer);
  host.Finish();
  if (step.failed()) return Said(Outcome::Failed(step.failure(), host.ErrorOutput()));
  if (!step.done()) return step;
  if (!answer->hostError.empty()) return Failed(WithModuleAsTyped(answer->hostError));
  return Outcome::Done();
}

}  // namespace

Outcome About(const Arguments& a) {
  HostAnswer answer;
  WinePrefix prefix;
  Outcome step = AskHost(a, RequestKind::kAbout, "about", &answer, &prefix);
  if (!step.done()) return step;
  if (answer.result != 0) return Failed(answer.resultText);
  return Outcome::Done();
}

Outcome Version(const Arguments& a) {
  Status().Line(kVersion);
  HostAnswer answer;
  WinePrefix prefix;
  Outcome step = AskHost(a, RequestKind::kDescribe, "", &answer, &prefix);
  if (!step.done()) return step;
  const ModuleDescription& module = answer.description;
  // The host names the module and the statistics file as Wine sees them
  // (through a link, through dosdevices); the user gets them as they know them.
  Status().Line("module: " + (a.plugin.empty()
                                  ? FolderOf(AbsolutePath(HostProgram(a))) + "/Orvane.8bf"
                                  : a.plugin));
  Status().Line("name: " + module.name);
  Status().Line("category: " + module.category);
  Status().Line("filter interface: " + std::to_string(module.interfaceVersion >> 16) + "." +
                std::to_string(module.interfaceVersion & 0xFFFF));
  Status().Line("entry point: " + module.entryPoint);
  Status().Line("statistics file: " + prefix.statistics);
  return Outcome::Done();
}
