// report.cpp - the short forms, each one call of the status printer.
#include "command/report.h"

#include "command/status_printer.h"

void Fail(const std::string& message) { Status().Failure(message); }
void Say(const std::string& line) { Status().Line(line); }
void ShowProgress(const std::string& line) { Status().Progress(line); }
void ClearProgress() { Status().EndProgress(); }
