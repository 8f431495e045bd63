// wine_names.h - the host program and the filter module under names Windows
// can take.
//
// Wine turns the Linux path of the program it runs, and of the module the
// host loads, into a Windows path. Characters Windows refuses (" * : < > ? |
// and the backslash), device names (con, nul, com1, ...), names ending in a
// dot or a space, and very long paths do not survive that. For such a path
// the command makes a private folder of symbolic links with plain names
// (orvane-host.exe, Orvane.8bf) and hands Wine those instead; the folder goes
// when the command ends. So does a module whose name has no extension, to
// which Windows would add ".dll". Plain paths are handed over as they are.
#pragma once

#include <string>

// Whether Wine can take this absolute Linux path as it is.
bool WineCanName(const std::string& absolutePath);

// The host program and module (empty: the one beside the host) to start,
// through links when either cannot be named. False with one line in *error
// when the links cannot be made.
bool WineNamesFor(const std::string& host, const std::string& module, std::string* hostToRun,
                  std::string* moduleToLoad, std::string* error);

// The module as the user typed it, for the host's messages: the name it was
// loaded by (a link, an absolute path, or the host's own default beside it,
// in Linux's words or Windows') is shown as typed. Given once, before any
// host runs.
void ShowModuleAs(const std::string& loaded, const std::string& typed);
std::string WithModuleAsTyped(std::string text);
