// report_svg.cpp - paths written as short as they read: whole levels along,
// heights to a tenth of the plot's 100 units.
#include "command/report/report_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "command/report/html_text.h"

namespace {

// Turns per-level data into inline SVG text. HistogramSvg finds one peak across the sets it is
// given, and Line scales each set by that peak, so their heights can be compared; CurvesSvg needs
// no scaling, as its plot is 255 units each way. SVG's y grows downward, so both subtract heights
// from the bottom edge.
constexpr const char* kPlaneName[3] = {"red", "green", "blue"};

// 87.0 as "87", 87.25 as "87.3".
void Number(std::string* out, double v) {
  char text[24];
  // Rounding comes before the whole-number test, so 86.96 becomes 870 tenths and is written 87,
  // not 87.0.
  long tenths = std::lround(v * 10.0);
  if (tenths % 10 == 0) {
    std::snprintf(text, sizeof text, "%ld", tenths / 10);
  } else {
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(tenths) / 10.0);
  }
  *out += text;
}

// NaN, infinite and negative values count as zero, so they neither set the scale nor reach the
// path text.
double Share(float v) { return std::isfinite(v) && v > 0 ? static_cast<double>(v) : 0.0; }

// From (0, height of level 0) to (255, height of level 255); a plot of 100
// units with its tallest level at 4.
std::string Line(const std::array<float, 256>& levels, double top) {
  std::string d;
  d.reserve(256 * 8);
  for (int level = 0; level < 256; ++level) {
    d += level == 0 ? "M" : (level == 1 ? "L" : " ");
    Number(&d, level);
    d += ' ';
    // top must be above zero. A level equal to top lands at 4, one of half that at 52, an empty
    // one at 100.
    Number(&d, 100.0 - Share(levels[level]) / top * 96.0);
  }
  return d;
}

}  // namespace

std::string HistogramSvg(int plane, const std::array<float, 256>* reference,
                         const std::array<float, 256>* before, const std::array<float, 256>* after,
                         const std::string& title) {
  double top = 0;
  for (const std::array<float, 256>* set : {reference, before, after}) {
    if (set == nullptr) continue;
    for (float v : *set) top = std::max(top, Share(v));
  }
  // With nothing to show, a top of 1 avoids dividing zero by zero and leaves the lines flat at the
  // bottom.
  if (top <= 0) top = 1;
  std::string svg = std::string("<svg class=\"histogram ") + kPlaneName[plane] +
                    "\" viewBox=\"0 0 255 100\" preserveAspectRatio=\"none\" role=\"img\">"
                    "<title>" +
                    EscapeHtml(title) + "</title>";
  if (reference != nullptr) {
    // The outline runs on through both bottom corners and closes, which makes it an area to fill.
    svg += "<path class=\"reference\" d=\"" + Line(*reference, top) + "L255 100 0 100Z\"/>";
  }
  if (before != nullptr) svg += "<path class=\"before\" d=\"" + Line(*before, top) + "\"/>";
  if (after != nullptr) svg += "<path class=\"after\" d=\"" + Line(*after, top) + "\"/>";
  return svg + "</svg>";
}

std::string CurvesSvg(const PlaneTables& tables, const std::string& title) {
  std::string svg = "<svg class=\"curves\" viewBox=\"0 0 255 255\" role=\"img\"><title>" +
                    EscapeHtml(title) +
                    "</title><line class=\"identity\" x1=\"0\" y1=\"255\" x2=\"255\" y2=\"0\"/>";
  for (int plane = 0; plane < 3; ++plane) {
    std::string d;
    int drawn = 0;
    for (int level = 0; level < 256; ++level) {
      int to = tables[plane][level];
      if (to < 0 || to > 255) continue;
      // Counts points drawn, not levels: if levels 0 and 1 are unknown, level 2 still opens the
      // path with M.
      d += drawn == 0 ? "M" : (drawn == 1 ? "L" : " ");
      Number(&d, level);
      d += ' ';
      Number(&d, 255 - to);
      ++drawn;
    }
    // A plane with no known level still gets its path, an empty one.
    if (drawn == 0) d = "M0 255";
    svg += std::string("<path class=\"") + kPlaneName[plane] + "\" d=\"" + d + "\"/>";
  }
  return svg + "</svg>";
}
