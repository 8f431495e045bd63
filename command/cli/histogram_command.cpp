// histogram_command.cpp - the plot's output checked as a result's is, every
// image decoded and counted, the plot written through a hidden temporary
// file.
#include "command/cli/histogram_command.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "command/cli/said.h"
#include "command/cli/settings_asked.h"
#include "command/image/image_files.h"
#include "command/os/output_files.h"
#include "command/os/paths.h"
#include "command/os/write_output.h"
#include "command/report/histogram_plot.h"
#include "command/status/status_printer.h"
#include "command/wine/wine_prefix.h"

// Checks the output before the first decode, then reduces the images one at a time to columns, and
// draws and writes the plot only once all of them are counted. One image that cannot be decoded
// therefore ends the command with no plot written.
Outcome Histogram(const Arguments& a) {
  WinePrefix prefix;
  std::string error;
  // The statistics file is no output either.
  if (!ResolveWinePrefix(&prefix, &error)) prefix.statistics.clear();
  // The job's input is empty because the plot is the result of no single image; the images are
  // passed as the files it must not replace.
  Outcome step = Said(CheckOutputs({Job{"", a.output}}, a.images, prefix.statistics));
  if (!step.done()) return step;
  std::vector<PlotColumn> columns;
  for (const std::string& path : a.images) {
    DecodedImage image;
    if (!(step = Said(DecodeImage(path, ColoursAsked(a), &image))).done()) return step;
    SayNotes(path, image.notes);
    // The width is widened first, so the pixel count is multiplied in std::size_t.
    columns.push_back(CountLevels(image.pixels.data(),
                                  static_cast<std::size_t>(image.width) * image.height,
                                  image.planes, BaseName(path)));
  }
  Plot plot = DrawHistogramPlot(columns);
  std::vector<std::string> notes;
  // The save fills notes through the capture; they are said only once the write is done.
  step = WriteOutput(a.output, [&](TemporaryOutput* into) {
    return SavePlain(a.output, into, plot.width, plot.height, plot.rgb.data(), &notes);
  });
  if (!step.done()) return Said(step);
  SayNotes(a.output, notes);
  Status().Line("histograms of " + std::to_string(columns.size()) +
                (columns.size() == 1 ? " image: " : " images: ") + a.output);
  return Outcome::Done();
}
