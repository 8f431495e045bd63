// wine_prefix.h - the Wine prefix the host runs in, and the environment and
// argument vector that start it.
//
// The prefix is $WINEPREFIX (a relative one taken from the current folder),
// ~/.wine by default. The module keeps its statistics in c:\e11hh33 of that
// prefix, which is $WINEPREFIX/drive_c/e11hh33 on Linux. A missing prefix is
// made once with `WINEARCH=win32 wineboot -i`.
//
// On a cluster's node, ORVANE_NODE_PREFIX names a prefix on the node's own
// disk instead: it is a copy of the template, the prefix WINEPREFIX (or
// ~/.wine) names, made once a node (the template itself made once, when it
// is missing), so no task sets Wine up afresh or queues on a prefix in a
// shared home. Each run then takes a view of its own of that copy (its
// registry files copied, drive_c linked, so the statistics file is the
// copy's): Wine keeps one wineserver a prefix, and a cluster ends a task's
// processes with the task, so tasks that shared one would lose their hosts
// when another task ended. The view goes when the run ends; one left by a
// killed run goes with the next run.
#pragma once

#include <string>
#include <vector>

#include "command/wine/host_process.h"

struct WinePrefix {
  std::string path;        // absolute
  std::string statistics;  // path + "/drive_c/e11hh33"
  // ORVANE_NODE_PREFIX: the prefix is a node's copy of template, and its
  // statistics file is nobody's own (statistics_store.h).
  bool nodeCopy = false;
  std::string copiedFrom;  // the template, absolute; empty unless nodeCopy
  // The folder Wine runs in (WINEPREFIX for the hosts): path, or the run's
  // view of a node's copy once EnsureWinePrefix made it.
  std::string winePath;
};

// The prefix named by the environment; false with one line when there is no
// home folder to put the default in.
bool ResolveWinePrefix(WinePrefix* prefix, std::string* error);

// Makes the prefix when it does not exist (a node's copy: copies the
// template, made first when it is missing, and marks the copy whole); the message that it is being made
// goes to stderr once. Runs that start at once make it once: the others wait
// for it (and say so). False with one line when Wine could not make it, or
// with *error empty when a stop signal came while waiting.
bool EnsureWinePrefix(WinePrefix* prefix, std::string* error);

// The environment a Wine process of ours gets: this one, with WINEPREFIX
// absolute, WINEDEBUG=-all, and Wine's browser and .NET add-ons left out
// unless the user set WINEDLLOVERRIDES.
std::vector<std::string> WineEnvironment(const WinePrefix& prefix);

// wine HOST [--module PATH], from the host's folder. plugin empty: none.
HostLaunch HostLaunchFor(const WinePrefix& prefix, const std::string& hostProgram,
                         const std::string& plugin);

// The same launch for hosts that never show a window (a batch's silent
// runs): without a display, so none of them holds a connection to the X
// server, which takes a few hundred clients at most, and told to make no
// window (--no-window), so none loads the window system.
HostLaunch WithoutDisplay(HostLaunch launch);

// The folder the running command lies in (from /proc/self/exe).
std::string CommandFolder();
