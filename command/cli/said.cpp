// said.cpp - each short form one call of the status printer.
#include "command/cli/said.h"

#include "command/status/status_printer.h"

Outcome Said(Outcome outcome) {
  Status().Report(outcome);
  return outcome;
}

Outcome Failed(const std::string& message) { return Said(Outcome::Failed(message)); }

void SayNotes(const std::string& path, const std::vector<std::string>& notes) {
  for (const std::string& n : notes) Status().Note(path, n);
}
