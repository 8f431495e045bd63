// histogram_plot.cpp - bars and captions into a plain RGB buffer; captions in
// stb's easy font, whose glyphs are axis-aligned quads.
#include "host/histogram_plot.h"

#include <algorithm>

#define STB_EASY_FONT_IMPLEMENTATION
#include <stb_easy_font.h>

namespace {

constexpr int kBarWidth = 2;        // pixels per level
// 256 levels of 2 pixels make 512; with a margin on both sides a column is 536 wide, and a row
// with its one margin is 132 high.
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

// Fills the half-open rectangle from x0, y0 up to but not including x1, y1, clipped to the image.
// An empty or inverted rectangle draws nothing. The pixel offset assumes three planes.
void Fill(Image* image, int x0, int y0, int x1, int y1, const Rgb& colour) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, image->width);
  y1 = std::min(y1, image->height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p =
          &image->pixels[(static_cast<std::size_t>(y) * image->width + x) * 3];
      p[0] = colour[0];
      p[1] = colour[1];
      p[2] = colour[2];
    }
  }
}

void Text(Image* image, int x, int y, const std::string& text) {
  // The layout stb writes for each vertex: three floats and four colour bytes, 16 bytes in all.
  // Changing it would misread the quads.
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  // Room for 2000 quads, 128000 bytes, kept off the stack. All calls share it, so only one thread
  // may draw text at a time.
  static Vertex quads[4 * 2000];
  // A title over 80 bytes keeps its last 77 behind three dots, so the end of a long path stays
  // readable.
  std::string shown = text.size() > 80 ? "..." + text.substr(text.size() - 77) : text;
  int count = stb_easy_font_print(static_cast<float>(x), static_cast<float>(y),
                                  const_cast<char*>(shown.c_str()), nullptr, quads, sizeof quads);
  for (int q = 0; q < count; ++q) {
    // Each quad is four vertices in order around its edge, so vertices 0 and 2 are the top left
    // and bottom right corners.
    const Vertex* v = &quads[4 * q];
    Fill(image, static_cast<int>(v[0].x), static_cast<int>(v[0].y), static_cast<int>(v[2].x),
         static_cast<int>(v[2].y), kText);
  }
}

}  // namespace

PlotColumn CountLevels(const Image& image, const std::string& title) {
  PlotColumn column;
  column.title = title;
  std::size_t n = PixelCount(image);
  const std::uint8_t* p = image.pixels.data();
  // Stepping by the image's own plane count passes over a fourth plane; there must be at least
  // three.
  for (std::size_t i = 0; i < n; ++i, p += image.planes) {
    ++column.counts[0][p[0]];
    ++column.counts[1][p[1]];
    ++column.counts[2][p[2]];
  }
  column.pixels = n;
  return column;
}

Image DrawHistogramPlot(const std::vector<PlotColumn>& columns) {
  Image plot;
  plot.planes = 3;
  // Two columns give a plot of 1072 by 418 pixels; no columns give one of width 0.
  plot.width = static_cast<int>(columns.size()) * kColumnWidth;
  plot.height = kTitleHeight + 3 * kRowHeight;
  plot.pixels.assign(static_cast<std::size_t>(plot.width) * plot.height * 3, 255);
  Fill(&plot, 0, 0, plot.width, plot.height, kBackground);

  for (int plane = 0; plane < 3; ++plane) {
    // The largest share any level of this plane has in any column. Each plane gets its own scale,
    // and shares instead of counts let images of different sizes be compared.
    double tallest = 0;
    for (const PlotColumn& c : columns) {
      if (c.pixels == 0) continue;
      for (std::uint32_t count : c.counts[static_cast<std::size_t>(plane)]) {
        tallest = std::max(tallest, static_cast<double>(count) / static_cast<double>(c.pixels));
      }
    }
    for (std::size_t col = 0; col < columns.size(); ++col) {
      const PlotColumn& c = columns[col];
      int left = static_cast<int>(col) * kColumnWidth + kMargin;
      int top = kTitleHeight + plane * kRowHeight;
      int bottom = top + kPlotHeight;
      // The frame is a filled box one pixel larger on every side; the background drawn over it
      // leaves just the outline.
      Fill(&plot, left - 1, top - 1, left + kPlotWidth + 1, bottom + 1, kFrame);
      Fill(&plot, left, top, left + kPlotWidth, bottom, kBackground);
      // A column without pixels keeps its empty frame, and neither division below can be by zero.
      if (c.pixels == 0 || tallest <= 0) continue;
      for (int level = 0; level < 256; ++level) {
        double share = static_cast<double>(c.counts[static_cast<std::size_t>(plane)]
                                                   [static_cast<std::size_t>(level)]) /
                       static_cast<double>(c.pixels);
        // Rounds to the nearest pixel: a share of 0.02 against a tallest of 0.08 gives 30 of 120.
        // A share under 1/240 of the tallest rounds to 0 and draws no bar.
        int height = static_cast<int>(share / tallest * kPlotHeight + 0.5);
        // Rows count downwards, so a bar starts at bottom minus its height. Level 255 covers
        // pixels 510 and 511, the last two inside the frame.
        Fill(&plot, left + level * kBarWidth, bottom - height, left + (level + 1) * kBarWidth,
             bottom, kPlaneColour[plane]);
      }
    }
  }
  for (std::size_t col = 0; col < columns.size(); ++col) {
    Text(&plot, static_cast<int>(col) * kColumnWidth + kMargin, 6, columns[col].title);
  }
  return plot;
}
