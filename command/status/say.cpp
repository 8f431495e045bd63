// say.cpp - the short forms, each one call of the status printer.
#include "command/status/say.h"

#include "command/status/status_printer.h"

void Fail(const std::string& message) { Status().Failure(message); }
void Say(const std::string& line) { Status().Line(line); }
void ShowProgress(const std::string& line) { Status().Progress(line); }
void ClearProgress() { Status().EndProgress(); }
