// report.h - what the command says: one line on stderr for each failure
// ("orvane: ..."), lines on stdout for what was done, and on a terminal one
// progress line redrawn in place below them. Safe to call from any thread;
// lines never interleave.
#pragma once

#include <string>

void Fail(const std::string& message);
void Say(const std::string& line);

// The progress line: only when stdout is a terminal; otherwise nothing.
void ShowProgress(const std::string& line);
void ClearProgress();
