// said.h - the sub-commands' short forms for an outcome met on the way: a
// failure said where it is met and passed on up, and an image's notes. They
// write only through the status printer.
#pragma once

#include <string>
#include <vector>

#include "command/status/outcome.h"

// A failure said (with what a dead host wrote), and passed on; any other
// outcome passes on as it is.
Outcome Said(Outcome outcome);

Outcome Failed(const std::string& message);

void SayNotes(const std::string& path, const std::vector<std::string>& notes);
