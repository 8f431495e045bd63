// histogram_plot.cpp - bars into a plain RGB buffer; captions rendered by
// libvips' text operation and laid over it by their coverage.
#include "command/report/histogram_plot.h"

#include <algorithm>
#include <vips/vips8>

namespace {

// Turns level counts into an RGB picture. DrawHistogramPlot gives each PlotColumn a strip 536
// pixels wide with three plots stacked in it, one for each plane. Fill draws backgrounds, frames
// and bars into the plot's byte buffer, and Text blends the captions over them last. Both bound
// their writes by the plot's width and height, so the buffer must have its full size before either
// is called.
constexpr int kBarWidth = 2;  // pixels per level
constexpr int kPlotWidth = 256 * kBarWidth;
constexpr int kPlotHeight = 120;
constexpr int kMargin = 12;
constexpr int kTitleHeight = 22;
constexpr int kColumnWidth = kPlotWidth + 2 * kMargin;
constexpr int kRowHeight = kPlotHeight + kMargin;

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kFrame{170, 170, 170};
constexpr Rgb kText{30, 30, 30};
constexpr Rgb kPlaneColour[3] = {{210, 40, 40}, {40, 160, 60}, {40, 80, 210}};

// Paints the rectangle from (x0, y0) up to but not including (x1, y1), clipped to the plot; an
// empty or inverted one paints nothing.
void Fill(Plot* plot, int x0, int y0, int x1, int y1, const Rgb& colour) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, static_cast<int>(plot->width));
  y1 = std::min(y1, static_cast<int>(plot->height));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = &plot->rgb[(static_cast<std::size_t>(y) * plot->width + x) * 3];
      p[0] = colour[0];
      p[1] = colour[1];
      p[2] = colour[2];
    }
  }
}

// The caption, cut to the column's width; a caption libvips cannot render is
// left out rather than failing the plot.
void Text(Plot* plot, int left, int top, const std::string& text) {
  // Keeps the end of a long title: 3 dots and the last 67 bytes make 70.
  std::string shown = text.size() > 70 ? "..." + text.substr(text.size() - 67) : text;
  try {
    // Pango reads markup; the name is plain text.
    gchar* escaped = g_markup_escape_text(shown.c_str(), -1);
    vips::VImage glyphs = vips::VImage::text(
        escaped, vips::VImage::option()->set("font", "sans 9")->set("width", kPlotWidth));
    g_free(escaped);
    size_t size = 0;
    auto* coverage = static_cast<std::uint8_t*>(glyphs.write_to_memory(&size));
    int w = glyphs.width(), h = glyphs.height();
    for (int y = 0; y < h && top + y < static_cast<int>(plot->height); ++y) {
      for (int x = 0; x < w && left + x < static_cast<int>(plot->width); ++x) {
        int a = coverage[static_cast<std::size_t>(y) * w + x];
        std::uint8_t* p =
            &plot->rgb[(static_cast<std::size_t>(top + y) * plot->width + left + x) * 3];
        // Coverage 0 leaves the pixel and 255 gives the text colour; 128 over white gives (255 *
        // 127 + 30 * 128) / 255 = 142.
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<std::uint8_t>((p[c] * (255 - a) + kText[c] * a) / 255);
      }
    }
    g_free(coverage);
  } catch (const vips::VError&) {
    // libvips keeps its error text until it is cleared, so it would otherwise turn up in the
    // message of a later failure.
    vips_error_clear();
  }
}

}  // namespace

PlotColumn CountLevels(const std::uint8_t* pixels, std::size_t pixelCount, std::uint32_t planes,
                       const std::string& title) {
  return PlotColumn{title, TallyLevels(pixels, pixelCount, planes)};
}

Plot DrawHistogramPlot(const std::vector<PlotColumn>& columns) {
  Plot plot;
  plot.width = static_cast<std::uint32_t>(columns.size()) * kColumnWidth;
  plot.height = kTitleHeight + 3 * kRowHeight;
  plot.rgb.assign(static_cast<std::size_t>(plot.width) * plot.height * 3, 255);
  Fill(&plot, 0, 0, static_cast<int>(plot.width), static_cast<int>(plot.height), kBackground);

  for (int plane = 0; plane < 3; ++plane) {
    // One scale for a plane across all columns, so that bar heights compare between images; counts
    // are taken as shares of the pixels, so image size does not matter.
    double tallest = 0;
    for (const PlotColumn& c : columns) {
      if (c.levels.pixels == 0) continue;
      for (std::uint64_t count : c.levels.counts[static_cast<std::size_t>(plane)]) {
        tallest =
            std::max(tallest, static_cast<double>(count) / static_cast<double>(c.levels.pixels));
      }
    }
    for (std::size_t col = 0; col < columns.size(); ++col) {
      const PlotColumn& c = columns[col];
      int left = static_cast<int>(col) * kColumnWidth + kMargin;
      int top = kTitleHeight + plane * kRowHeight;
      int bottom = top + kPlotHeight;
      // The frame is filled one pixel larger on each side, and the background over it leaves just
      // a thin border.
      Fill(&plot, left - 1, top - 1, left + kPlotWidth + 1, bottom + 1, kFrame);
      Fill(&plot, left, top, left + kPlotWidth, bottom, kBackground);
      // A column without pixels keeps its empty frame, and neither division below can be by zero.
      if (c.levels.pixels == 0 || tallest <= 0) continue;
      for (int level = 0; level < 256; ++level) {
        double share =
            static_cast<double>(
                c.levels.counts[static_cast<std::size_t>(plane)][static_cast<std::size_t>(level)]) /
            static_cast<double>(c.levels.pixels);
        // Rounds to the nearest pixel: a share of 0.02 against a tallest of 0.05 gives 48 of the
        // 120 pixels.
        int height = static_cast<int>(share / tallest * kPlotHeight + 0.5);
        Fill(&plot, left + level * kBarWidth, bottom - height, left + (level + 1) * kBarWidth,
             bottom, kPlaneColour[plane]);
      }
    }
  }
  for (std::size_t col = 0; col < columns.size(); ++col) {
    Text(&plot, static_cast<int>(col) * kColumnWidth + kMargin, 4, columns[col].title);
  }
  return plot;
}
