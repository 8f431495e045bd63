// report_page.cpp - the page as one string: head (styles), the reference,
// the contact sheet, one section an image, the script that moves the wipes.
#include "command/report/report_page.h"

#include <cstdio>

#include "command/os/paths.h"
#include "command/report/html_text.h"
#include "command/report/report_svg.h"

namespace {

// Turns a filled ReportPage into a single HTML string, with the styles and the script inline and
// the pictures linked by relative name. RenderReportPage calls one builder for each part and joins
// the markup they return, so a builder has to escape text as it puts it in. Shown decides which
// images have pictures and numbers, and the batch plot, the contact sheet, the sections and the
// sort keys all go by it. Id ties the links to the sections, while data attributes hand the script
// its sort keys and filters.
constexpr const char* kPlaneName[3] = {"red", "green", "blue"};

// Neutral greys, so the pictures are judged against no colour.
constexpr const char kStyle[] = R"CSS(
:root{color-scheme:dark;--bg:#262626;--panel:#313131;--text:#e6e6e6;--dim:#a8a8a8;--line:#4a4a4a;--red:#ff6b6b;--green:#5fd37a;--blue:#6aa0ff;--bad:#ff8a7a}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--text);font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
header,main>section,#images>section,.sheet-block{max-width:1400px;margin:0 auto;padding:12px 16px}
h1{font-size:1.35em;margin:.2em 0}
h2{font-size:1.1em;margin:.3em 0;overflow-wrap:anywhere}
p,ul{margin:.3em 0}
.dim,.paths,figcaption{color:var(--dim);font-size:.9em;overflow-wrap:anywhere}
a{color:inherit}
a:focus-visible,input:focus-visible{outline:2px solid #fff;outline-offset:2px}
section{border-top:1px solid var(--line)}
.counts{display:flex;flex-wrap:wrap;column-gap:1em}
.counts span,.counts a{white-space:nowrap}
.tools{display:flex;flex-wrap:wrap;gap:8px 16px;align-items:center;font-size:.9em;color:var(--dim)}
.tools select,.tools button{font:inherit;color:var(--text);background:var(--panel);border:1px solid var(--line);padding:2px 6px}
.tools button[aria-pressed=true]{border-color:var(--text)}
.only-failed .sheet li:not(.failed),.only-failed section.image:not(.failed){display:none}
.failed .message,.counts .failed{color:var(--bad)}
.message{font-weight:600;overflow-wrap:anywhere}
figure{margin:0}
img{max-width:100%;height:auto;display:block;background:#000}
.reference-view,.image-view{display:grid;gap:12px;grid-template-columns:1fr}
.pair{display:grid;gap:8px;grid-template-columns:1fr 1fr}
.pair img,.wipe img{width:100%}
.wipe .frame{position:relative;overflow:hidden}
.wipe .over{position:absolute;inset:0;width:100%;height:100%;clip-path:inset(0 0 0 var(--wipe,50%))}
.wipe .divider{position:absolute;top:0;bottom:0;left:var(--wipe,50%);width:2px;margin-left:-1px;background:#fff;pointer-events:none}
.wipe label{display:flex;gap:8px;align-items:center;font-size:.9em;color:var(--dim);margin-top:4px}
.wipe input{flex:1;min-width:0}
.plots{display:grid;gap:8px;grid-template-columns:1fr}
.histograms{display:grid;gap:4px}
svg{display:block;width:100%;background:var(--panel);border:1px solid var(--line)}
svg.histogram{height:72px}
svg.curves{max-width:320px;height:auto;aspect-ratio:1}
svg path,svg line{fill:none;stroke-width:1.5;vector-effect:non-scaling-stroke}
svg .reference{fill:#8a8a8a;fill-opacity:.45;stroke:none}
svg .before{stroke-dasharray:3 2;stroke-opacity:.75}
.histogram.red path:not(.reference),.curves .red{stroke:var(--red)}
.histogram.green path:not(.reference),.curves .green{stroke:var(--green)}
.histogram.blue path:not(.reference),.curves .blue{stroke:var(--blue)}
.reference .histogram.red .reference{fill:var(--red)}
.reference .histogram.green .reference{fill:var(--green)}
.reference .histogram.blue .reference{fill:var(--blue)}
.curves .identity{stroke:#777;stroke-dasharray:4 3}
.sheet{list-style:none;padding:0;display:grid;gap:8px;grid-template-columns:repeat(auto-fill,minmax(130px,1fr))}
.sheet a{display:block;text-decoration:none;background:var(--panel);border:1px solid var(--line)}
.thumb{position:relative;aspect-ratio:1;display:flex;align-items:center;justify-content:center;background:#1a1a1a}
.thumb img{max-width:100%;max-height:100%;width:auto;height:auto;object-fit:contain;background:none}
.thumb .before{position:absolute;inset:0;margin:auto;opacity:0}
.sheet a:hover .before,.sheet a:focus-visible .before,.sheet a:active .before{opacity:1}
.sheet .name{display:block;padding:2px 6px;font-size:.8em;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.sheet .failed .name,.sheet .badge{color:var(--bad)}
.badge{font-size:.85em;padding:4px}
@media (min-width:900px){
.reference-view{grid-template-columns:minmax(0,2fr) minmax(0,3fr)}
.image-view{grid-template-columns:minmax(0,3fr) minmax(0,2fr)}
.plots{grid-template-columns:minmax(0,3fr) minmax(0,2fr);align-items:start}
}
)CSS";

// Each wipe's slider sets where the after image starts; arrow keys move a
// range input by one step, Page Up and Down by a tenth.
constexpr const char kScript[] = R"JS(
// Failures only, and the order of the sheet and the sections: by input, or
// by how far each image moved (data-change, in levels).
(function () {
  var body = document.body, sheet = document.querySelector('.sheet'),
      sections = document.getElementById('images'), sort = document.getElementById('sort');
  function onlyFailed(on) {
    body.classList.toggle('only-failed', on);
    document.querySelectorAll('[data-filter]').forEach(function (b) {
      b.setAttribute('aria-pressed', String((b.dataset.filter === 'failed') === on));
    });
  }
  document.querySelectorAll('[data-filter]').forEach(function (b) {
    b.addEventListener('click', function (e) {
      onlyFailed(b.dataset.filter === 'failed');
      if (b.tagName === 'A') { e.preventDefault(); document.getElementById('tools').scrollIntoView(); }
    });
  });
  function order(parent, key) {
    if (!parent) return;
    var items = Array.prototype.slice.call(parent.children);
    items.sort(function (a, b) {
      if (key === 'input') return a.dataset.index - b.dataset.index;
      var d = b.dataset.change - a.dataset.change;
      if (key === 'least') d = -d;
      return d || a.dataset.index - b.dataset.index;
    });
    items.forEach(function (item) { parent.appendChild(item); });
  }
  if (sort) sort.addEventListener('change', function () {
    order(sheet, sort.value);
    order(sections, sort.value);
  });
})();
document.querySelectorAll('.wipe').forEach(function (wipe) {
  var slider = wipe.querySelector('input');
  function show() {
    wipe.style.setProperty('--wipe', slider.value + '%');
    slider.setAttribute('aria-valuetext', 'before ' + slider.value + ' %, after ' + (100 - slider.value) + ' %');
  }
  slider.addEventListener('input', show);
  show();
});
)JS";

// One decimal, rounded: 12.34 gives "12.3 s" and 0.04 gives "0.0 s".
std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// Takes a share, not a percentage: 0.75 gives "75 %". The doubled sign in the format prints one.
std::string Percent(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f %%", v * 100.0);
  return text;
}

// Escapes the name and the alt text itself, so callers pass them raw; escaping first would show
// "&amp;" on the page where the name has "&". cls goes in as it stands and is left out when empty.
// The width and height let the browser keep the picture's place before it has loaded.
std::string Img(const Thumbnail& t, const std::string& alt, const std::string& cls) {
  return "<img" + (cls.empty() ? std::string() : " class=\"" + cls + "\"") + " src=\"" +
         EscapeHtml(t.name) + "\" width=\"" + std::to_string(t.width) + "\" height=\"" +
         std::to_string(t.height) + "\" decoding=\"async\" alt=\"" + EscapeHtml(alt) + "\">";
}

// The words are read by people and also serve as class names in ImageSection, so changing one
// means changing the styles and the script's filter too.
std::string StatusWord(PageStatus s) {
  switch (s) {
    case PageStatus::kDone:
      return "done";
    case PageStatus::kFailed:
      return "failed";
    case PageStatus::kSkipped:
      return "skipped";
    case PageStatus::kNotDone:
      return "not done";
  }
  // Reached only by a value outside the four; the switch has no default, so a compiler can warn
  // when a status is added and not handled.
  return "";
}

// Index 0 becomes "image-1", matching the number printed beside the name. Links and section ids
// both come from here, and since the id follows the input order, re-sorting the page breaks no
// link.
std::string Id(std::size_t i) { return "image-" + std::to_string(i + 1); }

// The order of the tests matters: review may be null and is looked into only after that has been
// ruled out. The large thumbnails' names are empty when writing them failed, so a finished image
// can still have nothing to show. The small ones are not tested here; ContactSheet does that for
// itself.
bool Shown(const PageImage& image) {
  return image.status == PageStatus::kDone && image.review != nullptr && image.review->haveBefore &&
         image.review->haveAfter && !image.review->beforeLarge.name.empty() &&
         !image.review->afterLarge.name.empty();
}

// Draws one plot a plane from whichever sets are given. The caption goes by before alone, so
// before and after are to be passed together or both left null, as for the reference's own figure.
std::string Histograms(const std::optional<PlaneLevels>& reference, const PlaneLevels* before,
                       const PlaneLevels* after, const std::string& whose) {
  std::string html = "<figure class=\"histograms\">";
  for (int plane = 0; plane < 3; ++plane) {
    std::string title = std::string(kPlaneName[plane]) + " levels of " + whose + ": ";
    if (reference) title += "the reference";
    if (before != nullptr) title += ", before and after";
    // The pointers reach into the caller's arrays and the optional, so nothing is copied; a null
    // stands for a set that is not there.
    html += HistogramSvg(plane, reference ? &(*reference)[plane] : nullptr,
                         before != nullptr ? &(*before)[plane] : nullptr,
                         after != nullptr ? &(*after)[plane] : nullptr, title);
  }
  html += "<figcaption>Red, green and blue levels, 0 to 255";
  // Without a before set there are no dashed and solid lines to explain, so the caption ends here.
  if (before == nullptr) return html + "</figcaption></figure>";
  html += std::string(": ") + (reference ? "the reference (grey area), " : "") +
          "before (dashed), after (solid)";
  return html + "</figcaption></figure>";
}

// Returns markup with the mask's path already escaped, so callers add it as it is. No mask and a
// strength of 0.8 read "mask: none, every pixel counted · strength: 80 %".
std::string MaskAndStrength(const std::string& mask, double strength) {
  return "mask: " + (mask.empty() ? std::string("none, every pixel counted") : EscapeHtml(mask)) +
         " · strength: " + Percent(strength);
}

// No notes give an empty string rather than an empty list, so callers can add the result without a
// test.
std::string Notes(const std::vector<std::string>& notes) {
  if (notes.empty()) return "";
  std::string html = "<ul class=\"notes dim\">";
  for (const std::string& n : notes) html += "<li>note: " + EscapeHtml(n) + "</li>";
  return html + "</ul>";
}

// A look stands where a reference would: its name and its curves.
// The curves of a series or a look: one set of tables for every image.
std::string CurvesFigure(const PlaneTables& curves, const std::string& kind,
                         const std::string& label, const std::string& caption) {
  // All but the curves' label goes into the markup unescaped; kind and caption must therefore be
  // fixed text, as they are in both callers.
  return "<figure class=\"" + kind + "\">" + CurvesSvg(curves, label) + "<figcaption>" + caption +
         "</figcaption></figure>";
}

std::string LookSection(const ReportPage& page) {
  // The id and the class are the ones ReferenceSection uses, so the same styles and links fit
  // whichever of the two is on the page.
  std::string html =
      "<section class=\"reference\" id=\"reference\" aria-labelledby=\"reference-title\">";
  html += "<h2 id=\"reference-title\">Look: " + EscapeHtml(BaseName(page.look)) + "</h2>";
  html += "<p class=\"paths\">" + EscapeHtml(page.lookKind) + " " + EscapeHtml(page.look) + "</p>";
  // The curves are optional; without them the section holds just the name and the path.
  if (page.series) {
    html += CurvesFigure(*page.series, "series look",
                         "the look's curves, input level to output level",
                         "The look's curves (along the grey line, for a 3D LUT): input level "
                         "along, output level up");
  }
  return html + "</section>";
}

std::string ReferenceSection(const ReportPage& page) {
  // A look takes the whole section: when one is set, page.reference is not read here.
  if (!page.look.empty()) return LookSection(page);
  const PageReference& r = page.reference;
  // Escaped once for the heading. The picture's alt text further down starts again from the raw
  // name, because Img does its own escaping.
  std::string name = EscapeHtml(BaseName(r.name));
  std::string html =
      "<section class=\"reference\" id=\"reference\" aria-labelledby=\"reference-title\">";
  html += "<h2 id=\"reference-title\">Reference: " + name + "</h2>";
  // Making the first choice a std::string lets the pieces after it be joined with +, which two
  // plain character pointers would not allow.
  html += "<p class=\"paths\">" +
          std::string(r.isImage ? "image " : "the distributions stored in the statistics file ") +
          EscapeHtml(r.name) + (r.maskPath.empty() ? "" : " · mask: " + EscapeHtml(r.maskPath)) +
          "</p>";
  html += "<div class=\"reference-view\">";
  if (!r.thumbnail.name.empty()) {
    html += "<figure>" + Img(r.thumbnail, "the reference, " + BaseName(r.name), "") + "</figure>";
  }
  html += "<div>";
  // The levels are optional, and a sentence takes the plots' place when there are none, so the
  // reader does not take empty plots for an empty image.
  if (r.levels) {
    html += Histograms(r.levels, nullptr, nullptr, "the reference");
  } else {
    html += "<p class=\"dim\">The reference's levels could not be read.</p>";
  }
  if (page.series) {
    html += CurvesFigure(*page.series, "series",
                         "the series' one set of curves, input level to output level",
                         "The series' curves: one set of tables for every image, input level "
                         "along, output level up");
  }
  return html + "</div></div></section>";
}

// Gives 0 when nothing failed, which is also the first image's index, so it means something only
// after a failure has been counted; CountsLine checks that first.
std::size_t FirstFailed(const ReportPage& page) {
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    if (page.images[i].status == PageStatus::kFailed) return i;
  }
  return 0;
}

// An image without pictures counts as 0 levels. Sorted by most changed it falls to the end, and by
// least changed it comes to the front, among those that did not move.
double Change(const PageImage& image) {
  return Shown(image) ? MeanLevelChange(*image.review) : 0.0;
}

// The script sorts by this rounded text, not the full value: 1.231 and 1.234 both become "1.23"
// and so keep their input order.
std::string Change(double levels) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", levels);
  return text;
}

// What each item of the sheet and each section is sorted by.
std::string SortData(const ReportPage& page, std::size_t i) {
  // data-index counts from 0 and is what "as given" sorts by, and it also settles ties. The inner
  // Change measures the image, the outer one formats the number.
  return " data-index=\"" + std::to_string(i) + "\" data-change=\"" +
         Change(Change(page.images[i])) + "\"";
}

std::string Tools(const ReportPage& page) {
  bool failed = false;
  // The filter buttons are worth showing only if there is a failure to filter for, hence this look
  // through all images first.
  for (const PageImage& i : page.images) failed = failed || i.status == PageStatus::kFailed;
  std::string html = "<div class=\"tools sheet-block\" id=\"tools\">";
  // The option values are the keys the script's order function compares with: "input" and "least"
  // are tested by name, and anything else sorts by most changed. Rename them in both places.
  html += "<label>Order: <select id=\"sort\"><option value=\"input\">as given</option>"
          "<option value=\"most\">most changed first</option>"
          "<option value=\"least\">least changed first</option></select></label>";
  if (failed) {
    html += "<span>Show: <button type=\"button\" data-filter=\"all\" aria-pressed=\"true\">"
            "every image</button> <button type=\"button\" data-filter=\"failed\" "
            "aria-pressed=\"false\">failures only</button></span>";
  }
  return html + "</div>";
}

// Every shown image's levels, each image counting equally, before and
// after, over the reference's.
std::string BatchLevels(const ReportPage& page) {
  // The braces set every sum to zero before the loops add to them.
  PlaneLevels before{}, after{};
  std::size_t shown = 0;
  for (const PageImage& image : page.images) {
    if (!Shown(image)) continue;
    ++shown;
    for (std::size_t p = 0; p < 3; ++p) {
      for (std::size_t v = 0; v < 256; ++v) {
        // Shares are added, not pixel counts, so a small image weighs as much as a large one:
        // shares of 0.2 and 0.4 at a level average to 0.3 whatever the two sizes are.
        before[p][v] += image.review->before[p][v];
        after[p][v] += image.review->after[p][v];
      }
    }
  }
  // One image alone would repeat the plot in its own section. Leaving here also keeps the division
  // below from running with zero images.
  if (shown < 2) return "";
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t v = 0; v < 256; ++v) {
      before[p][v] /= static_cast<float>(shown);
      after[p][v] /= static_cast<float>(shown);
    }
  }
  return "<section class=\"batch-levels\" id=\"batch-levels\" aria-labelledby=\"batch-title\">"
         "<h2 id=\"batch-title\">All " + std::to_string(shown) +
         " images together</h2><p class=\"dim\">Their levels before and after, each image "
         "counting equally, over the reference's.</p>" +
         Histograms(page.reference.levels, &before, &after, "all the images") + "</section>";
}

std::string CountsLine(const ReportPage& page) {
  std::size_t counts[4] = {0, 0, 0, 0};
  // The status value is the index, so PageStatus has to number its values from 0 to 3; a fifth
  // status needs a larger array here.
  for (const PageImage& i : page.images) ++counts[static_cast<int>(i.status)];
  // A clip is named as one thing, whatever the number of entries in images.
  std::string what = page.clip ? "1 clip"
                              : std::to_string(page.images.size()) +
                                    (page.images.size() == 1 ? " image" : " images");
  std::string html = "<p class=\"counts\"><span>" + what + "</span>";
  // Picked by status value, not by position in the line, so this list has to follow the enum's
  // numbering; the array after it alone sets the order in which the counts are printed.
  const char* cls[4] = {"done", "failed", "skipped", "notdone"};
  const PageStatus order[4] = {PageStatus::kDone, PageStatus::kFailed, PageStatus::kSkipped,
                               PageStatus::kNotDone};
  for (int k = 0; k < 4; ++k) {
    int s = static_cast<int>(order[k]);
    // Four done and one skipped out of five print "4 done", "0 failed" and "1 skipped", with no
    // word on "not done".
    if (k > 1 && counts[s] == 0) continue;  // done and failed are always said
    const std::string said = std::to_string(counts[s]) + " " + StatusWord(order[k]);
    if (order[k] == PageStatus::kFailed && counts[s] > 0) {
      // To the first failure without the script; with it, the failures only.
      html += "<a class=\"failed\" href=\"#" + Id(FirstFailed(page)) +
              "\" data-filter=\"failed\">" + said + "</a>";
      continue;
    }
    // A zero count gets the class "none", so that "0 failed" is not coloured as a failure.
    html += "<span class=\"" + std::string(counts[s] > 0 ? cls[s] : "none") + "\">" + said +
            "</span>";
  }
  return html + "<span>time taken: " + Seconds(page.seconds) + "</span></p>";
}

std::string ContactSheet(const ReportPage& page) {
  std::string html =
      "<nav class=\"sheet-block\" aria-label=\"Contact sheet\"><h2>Contact sheet</h2>"
      "<p class=\"dim\">After; hover, focus or press for before. Each links to "
      "its image.</p><ul class=\"sheet\">";
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    const PageImage& image = page.images[i];
    std::string name = BaseName(image.input);
    // Stricter than Shown: this list uses the small thumbnail, so that one must have been written
    // as well.
    bool shown = Shown(image) && !image.review->afterSmall.name.empty();
    html += "<li class=\"" + std::string(shown ? "done" : "failed") + "\"" + SortData(page, i) +
            "><a href=\"#" + Id(i) + "\"><span class=\"thumb\">";
    if (shown) {
      html +=
          Img(image.review->afterSmall, std::to_string(i + 1) + ": " + name + ", after", "after");
      // The before picture lies over the after one, invisible until hover, focus or press. Without
      // it the entry still works and simply does not change.
      if (!image.review->beforeSmall.name.empty()) {
        html += Img(image.review->beforeSmall, std::to_string(i + 1) + ": " + name + ", before",
                    "before");
      }
    } else {
      html += "<span class=\"badge\">" + StatusWord(image.status) + "</span>";
    }
    // The name is escaped here because it goes straight into the markup, while the Img calls above
    // take it raw.
    html += "</span><span class=\"name\">" + std::to_string(i + 1) + ". " + EscapeHtml(name) +
            "</span></a></li>";
  }
  return html + "</ul></nav>";
}

std::string ImageSection(const ReportPage& page, std::size_t i) {
  const PageImage& image = page.images[i];
  const std::string name = BaseName(image.input);
  const bool shown = Shown(image);
  std::string cls =
      shown ? "done" : (image.status == PageStatus::kDone ? "done" : StatusWord(image.status));
  // A space in a class attribute separates two classes, so "not done" would otherwise give the
  // section the class "done".
  if (cls == "not done") cls = "notdone";
  std::string html = "<section class=\"image " + cls + "\" id=\"" + Id(i) +
                     "\" aria-labelledby=\"" + Id(i) + "-title\"" + SortData(page, i) + ">";
  html +=
      "<h2 id=\"" + Id(i) + "-title\">" + std::to_string(i + 1) + ". " + EscapeHtml(name) + "</h2>";
  html +=
      "<p class=\"paths\">" + EscapeHtml(image.input) + " → " + EscapeHtml(image.output) + "</p>";
  // Goes by the status and not by shown: an image whose run succeeded but whose thumbnails failed
  // still gets its time, mask and strength, only without the distance moved.
  if (image.status == PageStatus::kDone) {
    html += "<p class=\"status\">done in " + Seconds(image.seconds) + " · " +
            MaskAndStrength(page.maskPath, page.strength) +
            (shown ? " · moved " + Change(Change(image)) + " levels on average" : "") + "</p>";
  } else {
    html += "<p class=\"message\">" + StatusWord(image.status) +
            (image.message.empty() ? "" : ": " + EscapeHtml(image.message)) + "</p>";
  }
  html += Notes(image.notes);
  // Everything after this block reads the review, so images without a complete one end here.
  // Failed and skipped images have had their message already; a finished one is told why its
  // pictures are missing.
  if (!shown) {
    if (image.status == PageStatus::kDone) {
      // A finished image may have no review at all, hence the null test; the sentence then ends
      // without a reason.
      std::string why = image.review != nullptr ? image.review->error : "";
      html += "<p class=\"dim\">No pictures of this image" +
              (why.empty() ? std::string(".") : ": " + EscapeHtml(why)) + "</p>";
    }
    return html + "</section>";
  }
  // Safe to dereference, as Shown has found the review present and both halves done.
  const ImageReview& r = *image.review;
  html += "<div class=\"image-view\"><div>";
  html += "<div class=\"pair\"><figure>" + Img(r.beforeLarge, name + ", before", "") +
          "<figcaption>before</figcaption></figure><figure>" +
          Img(r.afterLarge, name + ", after", "") + "<figcaption>after</figcaption></figure></div>";
  // The before image sits in the normal flow and gives the frame its height; the after image is
  // laid over it and clipped from the left. At 30 the left 30 % shows before and the rest after.
  // The starting 50 % here has to agree with the slider's value, so the picture and the slider
  // match even before the script runs.
  html += "<div class=\"wipe\" style=\"--wipe:50%\"><div class=\"frame\">" +
          Img(r.beforeLarge, name + ", before, left of the wipe", "under") +
          Img(r.afterLarge, name + ", after, right of the wipe", "over") +
          "<span class=\"divider\" aria-hidden=\"true\"></span></div>"
          "<label>before <input type=\"range\" min=\"0\" max=\"100\" step=\"1\" value=\"50\" "
          "aria-label=\"Wipe between before and after of " +
          EscapeHtml(name) + "\"> after</label></div>";
  html += "</div><div class=\"plots\">";
  html += Histograms(page.reference.levels, &r.before, &r.after, name);
  // When first and last pixels of a level disagreed, oneTable is false and the caption says so,
  // since the curves then describe only part of what happened to the image.
  html += "<figure>" +
          CurvesSvg(r.tables, "the tables applied to " + name +
                                  ": red, green and blue curves, input level to output level") +
          "<figcaption>Curves: input level along, output level up (dashed: no change)" +
          std::string(r.oneTable ? ""
                                 : "; the result is not one table a plane: each level is "
                                   "drawn where its first pixel went") +
          "</figcaption></figure>";
  return html + "</div></div></section>";
}

}  // namespace


// Builds the page in reading order and touches no file; the caller writes the string out.
// Thumbnails must already have their names and sizes, because only those go into the markup.
std::string RenderReportPage(const ReportPage& page) {
  std::string html;
  // A starting size to spare repeated growth, not a limit: ten images reserve 4096 + 10 * 32768 =
  // 331776 bytes, and a longer page still fits.
  html.reserve(4096 + page.images.size() * 32768);
  html +=
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"generator\" content=\"" +
      EscapeHtml(page.generator) +
      "\">"
      "<title>" +
      EscapeHtml(page.title) + "</title><style>" + kStyle + "</style></head><body>";
  html += "<header><h1>" + EscapeHtml(page.title) + "</h1>" + CountsLine(page) +
          "<p class=\"dim\">" + MaskAndStrength(page.maskPath, page.strength) + "</p></header>";
  html += "<main>" + ReferenceSection(page);
  // With a single image there is nothing to sort, filter or average, so these three parts are left
  // out and the script has to cope without the sheet and the sort box.
  if (page.images.size() > 1) html += BatchLevels(page) + Tools(page) + ContactSheet(page);
  // The script reorders this element's children by their data attributes, so only image sections
  // belong inside it.
  html += "<div id=\"images\">";
  for (std::size_t i = 0; i < page.images.size(); ++i) html += ImageSection(page, i);
  // The script comes last because it looks up the sheet, the sections and the sliders as soon as
  // it runs; placed in the head it would find none of them.
  html += "</div></main><script>" + std::string(kScript) + "</script></body></html>\n";
  return html;
}
