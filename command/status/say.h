// say.h - the short forms of what the command says, through the status
// printer (status_printer.h): one line on stderr for each failure
// ("orvane: ..."), lines on stdout for what was done, and on a terminal one
// progress line redrawn in place below them.
#pragma once

#include <string>

void Fail(const std::string& message);
void Say(const std::string& line);

// The progress line: only when stdout is a terminal; otherwise nothing.
void ShowProgress(const std::string& line);
void ClearProgress();
