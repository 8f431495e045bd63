// status_printer.h - the one writer of the user's streams while the command
// runs: lines of what was done and notes on stdout, failures and notices on
// stderr ("orvane: ..."), and on a terminal one progress line redrawn in place
// below them. Safe from any thread; lines never interleave, and the progress
// line is taken away before any other line and drawn again after it. On a
// terminal, control characters of a line show as '?'.
//
// How code reports:
//   what was done, one line:        Status().Line("photo.png: analyzed")
//   a note on a file:               Status().Note("photo.png", "16-bit, converted to 8-bit")
//                                     gives "  note: photo.png: 16-bit, converted to 8-bit"
//   a failure, one line:            Status().Failure("cannot read x.png: ...")
//   a step's outcome, when failed:  Status().Report(outcome)  (its line, then what
//                                     a dead host wrote, if anything)
//   a word while waiting, not a result:  Status().Notice("waiting for ...")
//   what another program wrote (a dead host's standard error):  Status().Relay(text)
//   the progress line:              Status().Progress("grading: 40 % done"), then
//                                     Status().EndProgress()
// Nothing else in the command writes to stdout or stderr; what libraries
// write to stderr themselves comes through the printer too (see
// RouteLibraryOutput).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

class Outcome;

class StatusPrinter {
 public:
  // terminal: whether `out` is one, so a progress line may be drawn.
  StatusPrinter(std::FILE* out, std::FILE* err, bool terminal);
  StatusPrinter(const StatusPrinter&) = delete;
  StatusPrinter& operator=(const StatusPrinter&) = delete;

  void Line(const std::string& line);
  void Note(const std::string& about, const std::string& note);
  void Failure(const std::string& message);
  // A failed outcome's line and what came with it; nothing for any other.
  void Report(const Outcome& outcome);
  void Notice(const std::string& message);
  // Text as it came, on stderr; a missing last newline is added.
  void Relay(const std::string& text);
  // Text as it is on stdout, with no progress line (--help).
  void Text(const std::string& text);
  // What a library wrote to stderr itself, as it came, but for the lines of
  // libjxl's traces of a damaged file (its failure says so in one line).
  void Library(const std::string& text);

  // The progress line: drawn only on a terminal; otherwise nothing.
  void Progress(const std::string& line);
  void EndProgress();
  void Flush();

 private:
  void ToErr(const std::string& text);
  void Erase();
  void Draw();

  std::mutex lock_;
  std::FILE* out_;
  std::FILE* err_;
  bool terminal_;
  bool errTerminal_;
  std::string progress_;  // the line on the terminal now, or empty
};

// The command's printer, over stdout and stderr.
StatusPrinter& Status();

// Points the C library's stderr, which libraries such as libjxl and GLib
// write to, at Status().Library; the printer keeps the real one.
void RouteLibraryOutput();
