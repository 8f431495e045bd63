// status_printer_test.cpp - the one writer of the user's streams: on a
// terminal (stdout and stderr the same screen) every line, failure, note,
// dead host's text or library's words takes the progress line away first and
// draws it again after, so nothing lands behind it (and libjxl's traces not
// at all); off a terminal there is no progress.
#include "command/status/status_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "command/status/outcome.h"

namespace {

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST(StatusPrinter, NothingLandsBehindTheProgressLine) {
  std::FILE* screen = std::tmpfile();
  ASSERT_NE(screen, nullptr);
  StatusPrinter printer(screen, screen, true);
  printer.Progress("1 of 3 done");
  printer.Line("[2/3] b.png -> out/b.png: done (0.1 s)");
  printer.Report(Outcome::Failed("the host program exited with status 3", "wine: a fault"));
  printer.Note("c.png", "16-bit, converted to 8-bit");
  printer.Notice("waiting for another run");
  printer.Library(
      "./lib/jxl/dec_group.cc:772: JXL_FAILURE: ANS checksum failure.\n"
      "(process:1): GLib-CRITICAL **: a library's own words\n"
      "./lib/jxl/decode.cc:1182: frame processing failed\n");
  printer.Library("./lib/jxl/dec_frame.cc:717: JXL_FAILURE: Error in AC group\n");
  printer.EndProgress();
  const std::string erase = "\r\033[K";
  EXPECT_EQ(Contents(screen),
            "1 of 3 done" + erase + "[2/3] b.png -> out/b.png: done (0.1 s)\n" +  //
                "1 of 3 done" + erase + "orvane: the host program exited with status 3\n" +
                "1 of 3 done" + erase + "wine: a fault\n" +  //
                "1 of 3 done" + erase + "  note: c.png: 16-bit, converted to 8-bit\n" +
                "1 of 3 done" + erase + "orvane: waiting for another run\n" +  //
                "1 of 3 done" + erase + "(process:1): GLib-CRITICAL **: a library's own words\n" +
                "1 of 3 done" + erase);
  std::fclose(screen);
}

TEST(StatusPrinter, OffATerminalLinesGoWhereTheyBelong) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out != nullptr && err != nullptr);
  StatusPrinter printer(out, err, false);
  printer.Progress("1 of 3 done");
  printer.Line("a.png: analyzed");
  printer.Report(Outcome::Stopped());
  printer.Report(Outcome::Done());
  printer.Report(Outcome::Failed("cannot read x.png: damaged"));
  printer.Relay("");
  printer.EndProgress();
  EXPECT_EQ(Contents(out), "a.png: analyzed\n");
  EXPECT_EQ(Contents(err), "orvane: cannot read x.png: damaged\n");
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
