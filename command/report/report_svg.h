// report_svg.h - the plots of the report page as inline SVG: a plane's level
// histograms on one scale, and the three tables as curves. Each gives one
// <svg> element with a title for screen readers; every data set is one
// <path>, so a histogram holds one path for each set given and the curves
// exactly three (red, green, blue).
#pragma once

#include <array>
#include <string>

#include "command/report/image_review.h"

// plane: 0 red, 1 green, 2 blue. reference is drawn as a grey area, before
// as a dashed line and after as a solid one in the plane's colour; a null
// set is left out.
std::string HistogramSvg(int plane, const std::array<float, 256>* reference,
                         const std::array<float, 256>* before, const std::array<float, 256>* after,
                         const std::string& title);

// Input level along, output level up; unknown entries (-1) are passed over,
// the line joining the known ones. The diagonal (no change) is drawn as a
// line, not a path.
std::string CurvesSvg(const PlaneTables& tables, const std::string& title);
