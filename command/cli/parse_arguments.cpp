// parse_arguments.cpp - one table of options: their spellings, whether they take a
// value, and the sub-commands that take them. Parsing is a walk over argv
// against it; the checks of what each sub-command needs come after.
#include "command/cli/parse_arguments.h"

#include <cstdlib>
#include <cstring>

#include "command/clip/clip_formats.h"
#include "command/cli/output_names.h"
#include "command/os/paths.h"
#include "command/grade/cube_reader.h"
#include "command/grade/keep.h"
#include "command/grade/strength.h"

// The limits in this text are typed out by hand, while parsing takes them from code: "2 to 129"
// stands here, but ParseCubeSize and its message use kMostCube3DSize. A limit changed there has to
// be changed here too, and so does the synopsis of each sub-command when a row of kOptions gains
// or loses one.
const char kUsage[] =
    "usage: orvane COMMAND [OPTIONS]\n"
    "\n"
    "  orvane match REFERENCE IMAGE... (-o OUTPUT | --out-dir DIR | --suffix S)\n"
    "               [--reference-mask MASK] [--mask MASK] [--all] [--stats FILE] [--jobs N]\n"
    "               [--from LIST] [--shard I/N] [--skip-existing] [--keep-folders]\n"
    "               [--series] [--strength P] [--keep WHAT] [--cube FILE [--cube-size N]]\n"
    "               [--report DIR] [--raw-values] [--quality Q | --lossless] [--dialog]\n"
    "               [--partial-clip]\n"
    "        make each IMAGE look like REFERENCE: analyze REFERENCE, then apply\n"
    "  orvane analyze IMAGE [--mask MASK] [--stats FILE] [--raw-values] [--dialog]\n"
    "        store IMAGE's red, green and blue distributions in the statistics file\n"
    "  orvane apply IMAGE... (-o OUTPUT | --out-dir DIR | --suffix S) [--mask MASK] [--all]\n"
    "               [--stats FILE] [--jobs N] [--from LIST] [--shard I/N]\n"
    "               [--skip-existing] [--keep-folders] [--series] [--strength P]\n"
    "               [--keep WHAT] [--cube FILE [--cube-size N] | --look FILE]\n"
    "               [--report DIR] [--raw-values] [--quality Q | --lossless] [--dialog]\n"
    "               [--partial-clip]\n"
    "        reshape each IMAGE to follow the stored distributions (--all: Apply All),\n"
    "        or grade it with a saved look (--look)\n"
    "  orvane histogram IMAGE... -o PLOT [--raw-values]\n"
    "        draw the red, green and blue histograms of the images side by side\n"
    "  orvane about\n"
    "        show the filter module's about box (needs a display)\n"
    "\n"
    "options:\n"
    "  -o, --output FILE  the result (its extension chooses the format; a link is\n"
    "                     written through, as cp does; '-' is refused)\n"
    "  --out-dir DIR      one result an image, under the image's own name (the\n"
    "                     folder made as mkdir -p)\n"
    "  --keep-folders     with --out-dir, keep the folders of images named from the\n"
    "                     current folder: shoot/day1/a.jpg -> DIR/shoot/day1/a.jpg\n"
    "                     (an absolute path or one through '..' is refused)\n"
    "  --suffix S         name each result after its image with -S before the\n"
    "                     extension, a.jpg -> a-S.jpg: beside the image, or under\n"
    "                     --out-dir when one is given\n"
    "  --mask MASK        a grey image of the image's size: a byte above 128 is selected\n"
    "  --reference-mask MASK\n"
    "                     match: a grey image of the reference's size, as --mask\n"
    "                     is for the images\n"
    "  --all              run the module's Apply All, the same pass as Apply\n"
    "  --stats FILE       analyze, match: also keep the new statistics in FILE (an\n"
    "                     existing FILE must be a statistics file);\n"
    "                     apply: use the statistics in FILE\n"
    "  -j, --jobs N       host processes at once (default: as many as the machine carries)\n"
    "  --from LIST        take more images from LIST, one a line ('-': standard input)\n"
    "  --shard I/N        work on the images at I, I+N, I+2N, ... of the whole list\n"
    "                     (I from 0: one task of N, --shard $SLURM_ARRAY_TASK_ID/N);\n"
    "                     names, clashes and refusals are checked over the whole\n"
    "                     list first; a share with no image is done; not with\n"
    "                     --series or --cube\n"
    "  --skip-existing    leave outputs that exist alone\n"
    "  --partial-clip     grade the frames a clip cut short or damaged still has,\n"
    "                     with a note of how many (default: it fails)\n"
    "  --series           one set of tables for all the images together, each image\n"
    "                     counting equally; identical images give identical results\n"
    "  --strength P       move each image P % of the way to the result: a whole\n"
    "                     number from 0 to 100 ('50%' too); default 100\n"
    "  --cube FILE        also write the tables as a 1D .cube LUT (one image, or\n"
    "                     --series); with neither -o nor --out-dir only the LUT\n"
    "  --cube-size N      write that LUT as 3D, LUT_3D_SIZE N (2 to 129; 33 and 65\n"
    "                     are usual), for the tools that read only 3D LUTs\n"
    "  --look FILE        apply: grade with a saved look, a 1D or 3D .cube LUT (one\n"
    "                     that --cube wrote, or another tool's), with no analysis\n"
    "                     and no module: a shoot keeps its grade as it grows\n"
    "  --keep WHAT        what each pixel keeps of its own: 'lightness' (only its\n"
    "                     colour follows) or 'colour' (only its tone follows)\n"
    "  --quality Q        JPEG, WebP, HEIF, AVIF and JPEG-XL results at quality Q,\n"
    "                     a whole number from 1 to 100 (and a TIFF that keeps JPEG\n"
    "                     compression); PNG, GIF and other TIFFs have none, and\n"
    "                     their results say so in a note\n"
    "  --lossless         WebP, HEIF, AVIF and JPEG-XL results without loss (a TIFF\n"
    "                     with JPEG compression gets deflate); JPEG and GIF have no\n"
    "                     such mode, and their results say so in a note\n"
    "  --report DIR       a page to look at the run in a browser: DIR/index.html\n"
    "                     (DIR new or empty; made whole at the end or not at all)\n"
    "  --raw-values       count and map an image's code values as they are, whatever\n"
    "                     its colour profile says (default: in sRGB, see below)\n"
    "  --dialog           show the module's mode dialog (needs a display)\n"
    "  --plugin PATH      the filter module (default: Orvane.8bf beside the host program)\n"
    "  --host PATH        another build of the host program (default: orvane-host.exe\n"
    "                     beside this command)\n"
    "  --help, --version  this text; the versions of the command and the module\n"
    "  --                 everything after it is an image\n"
    "\n"
    "Clips (.mp4 .mov .mkv .webm ...): graded as a series of their frames through\n"
    "ffmpeg, written as .mp4, .m4v, .mov, .mkv or .webm.\n"
    "Images: what libvips reads (JPEG, PNG, TIFF, WebP, GIF, HEIF, ...); grey and\n"
    "16-bit images become 8-bit RGB, transparency is kept, and so are the colour\n"
    "profile, EXIF, IPTC and XMP as far as the format holds them (GIF holds none,\n"
    "IPTC only JPEG and TIFF); the EXIF thumbnail is left out.\n"
    "An image with a colour profile (Display P3, Adobe RGB, ProPhoto RGB, ...) is\n"
    "converted to sRGB to be counted and matched, and its result converted back\n"
    "into its own profile; one without is taken as sRGB. Clips are graded on their\n"
    "values as they are. The statistics file is c:\\e11hh33 of the Wine prefix\n"
    "($WINEPREFIX, ~/.wine by default).\n"
    "\n"
    "Exit status: 0 done, 1 something failed (one line each on stderr; also when\n"
    "only the --report page could not be written), 2 a usage error, 130, 143 or\n"
    "129 after SIGINT, SIGTERM or SIGHUP.\n";

namespace {

// One bit for each command, so that the sub-commands an option goes with are an OR of bits and the
// test is a single AND. A Command of value 3, say, becomes 1u << 3 = 8. The enum's values have to
// stay below the number of bits in an unsigned.
constexpr unsigned Bit(Command c) {
  return 1u << static_cast<unsigned>(c);
}
constexpr unsigned kAnalyze = Bit(Command::kAnalyze);
constexpr unsigned kApply = Bit(Command::kApply);
constexpr unsigned kMatch = Bit(Command::kMatch);
constexpr unsigned kHistogram = Bit(Command::kHistogram);
constexpr unsigned kAbout = Bit(Command::kAbout);
// The set for --plugin and --host. Histogram is left out, so "histogram --plugin X" is refused as
// an option it does not take.
constexpr unsigned kRunsModule = kAnalyze | kApply | kMatch | kAbout;

// Joins a row of kOptions to the member of Arguments it sets. A text value needs a case in
// TextField; a number or a flag needs a branch in ParseArguments. A field with neither would be
// accepted on the command line and set nothing, without any message.
enum class Field {
  kOutput,
  kOutDir,
  kMask,
  kReferenceMask,
  kPlugin,
  kHost,
  kStats,
  kFrom,
  kJobs,
  kAll,
  kDialog,
  kSkipExisting,
  kPartialClip,
  kSuffix,
  kKeepFolders,
  kSeries,
  kStrength,
  kCube,
  kReport,
  kRawValues,
  kQuality,
  kLossless,
  kShard,
  kCubeSize,
  kLook,
  kKeep,
};

// A row is constant and lives as long as the program, so ParseArguments keeps pointers to rows and
// compares those pointers to tell whether two arguments spell the same option.
struct Option {
  const char* name;
  const char* shortName;  // or nullptr
  bool takesValue;
  unsigned commands;  // the sub-commands that take it
  Field field;
};

// The order of rows decides only the order in which ListOptions reports them. Find gives the same
// answer in any order, since one argument cannot match two of these rows.
constexpr Option kOptions[] = {
    {"--output", "-o", true, kApply | kMatch | kHistogram, Field::kOutput},
    {"--out-dir", nullptr, true, kApply | kMatch, Field::kOutDir},
    {"--mask", nullptr, true, kAnalyze | kApply | kMatch, Field::kMask},
    {"--reference-mask", nullptr, true, kMatch, Field::kReferenceMask},
    {"--plugin", nullptr, true, kRunsModule, Field::kPlugin},
    {"--host", nullptr, true, kRunsModule, Field::kHost},
    {"--stats", nullptr, true, kAnalyze | kApply | kMatch, Field::kStats},
    {"--from", nullptr, true, kApply | kMatch, Field::kFrom},
    {"--jobs", "-j", true, kApply | kMatch, Field::kJobs},
    {"--all", nullptr, false, kApply | kMatch, Field::kAll},
    {"--dialog", nullptr, false, kAnalyze | kApply | kMatch, Field::kDialog},
    {"--skip-existing", nullptr, false, kApply | kMatch, Field::kSkipExisting},
    {"--partial-clip", nullptr, false, kApply | kMatch, Field::kPartialClip},
    {"--suffix", nullptr, true, kApply | kMatch, Field::kSuffix},
    {"--keep-folders", nullptr, false, kApply | kMatch, Field::kKeepFolders},
    {"--series", nullptr, false, kApply | kMatch, Field::kSeries},
    {"--strength", nullptr, true, kApply | kMatch, Field::kStrength},
    {"--cube", nullptr, true, kApply | kMatch, Field::kCube},
    {"--report", nullptr, true, kApply | kMatch, Field::kReport},
    {"--raw-values", nullptr, false, kAnalyze | kApply | kMatch | kHistogram, Field::kRawValues},
    {"--quality", nullptr, true, kApply | kMatch, Field::kQuality},
    {"--lossless", nullptr, false, kApply | kMatch, Field::kLossless},
    {"--shard", nullptr, true, kApply | kMatch, Field::kShard},
    {"--cube-size", nullptr, true, kApply | kMatch, Field::kCubeSize},
    {"--look", nullptr, true, kApply, Field::kLook},
    {"--keep", nullptr, true, kApply | kMatch, Field::kKeep},
};

struct Named {
  const char* name;
  Command command;
};
// Serves in both directions: ParseArguments looks up a typed word, CommandName turns a command
// back into its word for messages, and ListOptions walks it to unpack an option's bits. A new
// command needs a row here, a Bit constant and a case in CheckNeeds.
constexpr Named kCommands[] = {
    {"analyze", Command::kAnalyze},     {"apply", Command::kApply}, {"match", Command::kMatch},
    {"histogram", Command::kHistogram}, {"about", Command::kAbout},
};

const char* CommandName(Command c) {
  for (const Named& n : kCommands) {
    if (n.command == c) return n.name;
  }
  // Command::kNone has no row, so it ends here. The callers in this file have ruled it out before
  // they ask for a name.
  return "";
}

// The option an argument spells, and where its inline value starts (after
// '=' for long names); nullptr when it spells none.
const Option* Find(const std::string& arg, std::string* inlineValue, bool* hasInline) {
  *hasInline = false;
  for (const Option& o : kOptions) {
    std::size_t n = std::strlen(o.name);
    // The name must be followed by the end of the argument or by '='. That keeps "--cube-size=33"
    // from matching "--cube": the first six characters agree, but the next is '-'. An argument
    // shorter than the name already fails the compare, so arg[n] is read only when it lies within
    // the argument.
    if (arg.compare(0, n, o.name) == 0 && (arg.size() == n || arg[n] == '=')) {
      if (arg.size() > n) {
        // A flag with a value, such as "--all=yes", counts as no option at all, and the caller
        // then reports the whole argument as unknown.
        if (!o.takesValue) return nullptr;
        *hasInline = true;
        *inlineValue = arg.substr(n + 1);
      }
      // "--mask=" comes back with hasInline true and an empty value. It is not refused here;
      // ParseArguments does that together with an empty value given as a separate argument.
      return &o;
    }
    // A short name matches only as the whole argument, so its value has to be the next one: "-j 4"
    // works, while "-j4" and "-j=4" are unknown options.
    if (o.shortName != nullptr && arg == o.shortName) return &o;
  }
  return nullptr;
}

// The member that takes an option's value unchanged, or nullptr when the field is a flag or a
// value that needs parsing. ParseArguments relies on the nullptr to go on to its flag branches.
std::string* TextField(Arguments* a, Field f) {
  switch (f) {
    case Field::kOutput: return &a->output;
    case Field::kOutDir: return &a->outDir;
    case Field::kMask: return &a->mask;
    case Field::kReferenceMask: return &a->referenceMask;
    case Field::kPlugin: return &a->plugin;
    case Field::kHost: return &a->host;
    case Field::kStats: return &a->stats;
    case Field::kFrom: return &a->from;
    case Field::kCube: return &a->cube;
    case Field::kLook: return &a->look;
    case Field::kReport: return &a->report;
    case Field::kSuffix: return &a->suffix;
    default: return nullptr;
  }
}

bool ParseJobs(const std::string& value, int* jobs) {
  // The length is limited before the conversion so that atoi cannot overflow: four digits give at
  // most 9999, the top of the range the message names. Leading zeros pass ("0008" is 8), while "0"
  // is turned down by the last line.
  if (value.empty() || value.size() > 4) return false;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  *jobs = std::atoi(value.c_str());
  return *jobs >= 1;
}

// The range starts at 1 because 0 in Arguments::quality means that --quality was not given;
// CheckClip and CheckNeeds test it that way. As in ParseJobs, the number may be written even when
// the result is false, so it counts only after a true.
bool ParseQuality(const std::string& value, int* quality) {
  if (value.empty() || value.size() > 3) return false;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  *quality = std::atoi(value.c_str());
  return *quality >= 1 && *quality <= 100;
}

// I/N with 0 <= I < N; both plain whole numbers, so "1/08" and "+1/8" are
// no task index a scheduler hands out and no share.
bool ParseShard(const std::string& value, long* index, long* count) {
  // Splits at the first '/'. In "1/2/3" the second part is then "2/3", whose '/' is not a digit,
  // so the whole value is refused.
  std::size_t slash = value.find('/');
  if (slash == std::string::npos) return false;
  auto number = [](const std::string& digits, long* n) {
    // Seven digits at most, so the number fits a long even where that has 32 bits.
    if (digits.empty() || digits.size() > 7) return false;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
    }
    // A lone "0" passes, as the first task's index is 0; "08" does not.
    if (digits.size() > 1 && digits[0] == '0') return false;
    *n = std::atol(digits.c_str());
    return true;
  };
  // The order matters: the comparisons read *index and *count only after both were parsed. "7/8"
  // passes, "8/8" fails as the index must be below the count, and "0/0" fails as the count must be
  // at least 1. A shardCount above 0 can therefore stand for "--shard was given" in CheckNeeds.
  return number(value.substr(0, slash), index) && number(value.substr(slash + 1), count) &&
         *count >= 1 && *index < *count;
}

// Sizes start at 2, which leaves 0 in Arguments::cubeSize free to mean that --cube-size was not
// given.
bool ParseCubeSize(const std::string& value, int* size) {
  if (value.empty() || value.size() > 3) return false;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  *size = std::atoi(value.c_str());
  return *size >= 2 && *size <= static_cast<int>(kMostCube3DSize);
}

// A look stands in for the module's run: nothing the run would count by
// goes with it.
std::string CheckLook(const Arguments& a) {
  // An empty string means no objection, here as in CheckClip and CheckNeeds. The first clash found
  // is the one reported, so the order of the tests chooses the message when there are several.
  if (a.look.empty()) return "";
  if (!a.stats.empty()) {
    return "--look grades with the LUT alone; --stats is for the module's Apply, which does "
           "not run";
  }
  if (!a.cube.empty()) {
    return "--look is a LUT already; --cube writes a series' tables (copy the look instead)";
  }
  if (!a.mask.empty()) return "--mask selects what is counted; --look counts nothing";
  if (a.applyAll) return "--all runs the module's Apply All; --look runs no module";
  if (a.dialog) return "--look does not take --dialog: no module runs";
  return "";
}

// A clip is graded on its own, as a series of its frames, into a clip.
bool EndsWithCube(const std::string& path) {
  return Extension(path) == ".cube";
}

// Refuses what cannot go with a clip, and returns "" at once when no image on the command line is
// one. CheckNeeds must have counted the images first: for match, images[0] is read without a test
// of its own. Names that come through --from are not seen here, as the list is not read during
// parsing.
std::string CheckClip(const Arguments& a) {
  bool match = a.command == Command::kMatch;
  if (match && IsClipPath(a.images[0])) return "match takes an image as its reference, not a clip";
  // For match, images[0] is the reference, so the images to grade start at 1. With "match ref.jpg
  // --from list" the loop below has nothing to visit and the check ends without an objection.
  std::size_t first = match ? 1 : 0;
  bool clip = false;
  for (std::size_t i = first; i < a.images.size(); ++i) clip = clip || IsClipPath(a.images[i]);
  if (!clip) return "";
  // --from is refused beside a clip however many names the list holds, since its contents are not
  // known at this point.
  if (a.images.size() - first > 1 || !a.from.empty()) {
    return "a clip is graded on its own: give one clip and no other image";
  }
  if (!a.mask.empty()) return "--mask is for images, not for a clip";
  if (a.dialog) return "a clip does not take --dialog: the module runs once, on a stand-in image";
  if (a.quality != 0 || a.lossless) {
    // When both options were given, --lossless is the one named. CheckNeeds tests the two against
    // each other only after this check, so a clip gets this message first.
    return std::string("a clip does not take ") + (a.lossless ? "--lossless" : "--quality") +
           ": ffmpeg encodes it with its codec's own settings";
  }
  std::string out;
  // A name that cannot be made is said later, with the other images'.
  if (NamesOutputs(a)) (void)OutputNameFor(a, a.images[first], &out);
  if (!out.empty() && ClipOutputFormat(out) == nullptr) {
    // With -o the message shows the path as typed; a name made from the clip's own is shown
    // without its folder.
    return "a clip is written as " + ClipOutputExtensions() + ", not as " +
           (a.output.empty() ? BaseName(out) : out);
  }
  return "";
}

// What each sub-command needs beyond the options it takes.
std::string CheckNeeds(const Arguments& a) {
  // ParseArguments calls this after it has refused the options a sub-command does not take, so the
  // cases below need not look for them. Each test may rely on those before it, so a new one has to
  // go after the tests whose result it uses.
  std::size_t n = a.images.size();
  bool list = !a.from.empty();
  switch (a.command) {
    // Reached by "orvane" alone, by options without a command, and by "orvane -- apply a.jpg",
    // where "apply" comes after "--" and so counts as an image.
    case Command::kNone: return "no command given (analyze, apply, match, histogram, about)";
    case Command::kAnalyze: return n == 1 ? "" : "analyze takes one image";
    case Command::kAbout: return n == 0 ? "" : "about takes no image";
    case Command::kHistogram:
      if (n == 0) return "histogram needs at least one image";
      if (a.output == "-") {
        return "-o - would be standard output; name a file (./-.png for one called -.png)";
      }
      return a.output.empty() ? "histogram needs -o PLOT" : "";
    case Command::kApply:
    case Command::kMatch: {
      bool match = a.command == Command::kMatch;
      // Counts only the images to grade: "match ref.jpg a.jpg b.jpg" has n = 3 and images = 2. The
      // case n = 0 is kept apart because n is unsigned, and 0 - 1 would wrap round to a huge
      // count.
      std::size_t images = match ? (n == 0 ? 0 : n - 1) : n;
      if (match && n == 0) return "match needs a reference and an image";
      // With --from, having no image on the command line is fine here; whether the list holds one
      // is not known until it is read.
      if (images == 0 && !list) {
        return match ? "match needs an image after the reference"
                     : "apply needs at least one image";
      }
      std::string name = CommandName(a.command);
      // A LUT alone is a result too.
      bool onlyCube = !a.cube.empty() && !NamesOutputs(a);
      if (!a.output.empty() && !a.suffix.empty()) {
        return "--suffix names each result after its image; it does not go with -o (give "
               "--out-dir DIR, or neither for results beside the images)";
      }
      if (a.suffix.find('/') != std::string::npos) {
        return "--suffix takes no '/': it is a part of a file name, not a folder";
      }
      if (a.keepFolders && a.outDir.empty()) {
        return "--keep-folders keeps the images' folders under --out-dir DIR; give one";
      }
      // Two mistakes share this message: -o together with --out-dir, and no way to name results
      // without a --cube to write instead. --suffix together with --out-dir passes, as the usage
      // text promises.
      if ((!a.output.empty() && !a.outDir.empty()) || (!NamesOutputs(a) && !onlyCube)) {
        return name + " needs either -o OUTPUT or --out-dir DIR, or --suffix S for results "
               "beside the images" +
               (a.cube.empty() ? "" : " (or none of them, for the LUT alone)");
      }
      if (a.output == "-") {
        return "-o - would be standard output, and images are only written to files; name "
               "a file (./-.png for one called -.png: its extension chooses the format)";
      }
      // A list counts as several images even if it turns out to hold one name, so --from does not
      // go with -o.
      if (!a.output.empty() && (images > 1 || list)) {
        return name + " with several images needs --out-dir DIR, not -o";
      }
      if (!a.cube.empty() && !a.series && (images > 1 || list)) {
        return "--cube with several images needs --series (without it each image has tables "
               "of its own)";
      }
      // As an image's extension chooses its format, a LUT's says it is one:
      // a photo's name given by mistake is never replaced with LUT text.
      if (!a.cube.empty() && !EndsWithCube(a.cube)) {
        return "--cube writes a .cube LUT: give FILE the extension .cube (" + a.cube +
               " has another)";
      }
      if (a.cubeSize != 0 && a.cube.empty()) {
        return "--cube-size sets the size of the LUT --cube FILE writes; give --cube";
      }
      // CheckLook and CheckClip come after the tests on outputs and image counts, so a clip's
      // output name is worked out only from options that are known to fit together.
      std::string lookProblem = CheckLook(a);
      if (!lookProblem.empty()) return lookProblem;
      std::string clipProblem = CheckClip(a);
      if (!clipProblem.empty()) return clipProblem;
      if (!a.report.empty() && onlyCube) {
        return "--report needs -o OUTPUT or --out-dir DIR: it shows the images' results";
      }
      if (a.quality != 0 && a.lossless) {
        return "--quality and --lossless exclude each other: a lossless result has no quality";
      }
      // A series' tables, and its LUT, come from all of its images at once:
      // a share of them would give each task other tables.
      if (a.shardCount > 0 && (a.series || !a.cube.empty())) {
        return std::string("--shard works on a share of the images, and ") +
               (a.series ? "--series" : "--cube") +
               " takes its tables from all of them: run the series as one";
      }
      if (a.series && a.dialog) {
        return "--series does not take --dialog: the module runs once, on a stand-in image";
      }
      return "";
    }
  }
  // Reached only by a Command value that has no case above; the cases all return by themselves.
  return "";
}

}  // namespace

// Works in three steps: a walk over argv that fills *a and notes the options given, then a check
// that the command takes each of them, then CheckNeeds. The second step has to wait for the end of
// the walk because options may stand before the command, as in "orvane --all apply a.jpg -o
// b.jpg". After a false, *a may be partly filled and only *error is of use.
bool ParseArguments(int argc, const char* const* argv, Arguments* a, std::string* error) {
  *a = Arguments{};
  error->clear();
  struct Given {
    const Option* option;
    std::string spelling;  // as typed, for messages
  };
  std::vector<Given> given;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Only the first "--" ends the options. A second one is taken as an image of that name, since
    // optionsEnded is already set.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is not an option, which is why the size must be above 1. It is taken as a command
    // or an image, depending on where it stands.
    bool looksLikeOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!looksLikeOption) {
      // The first word that is not an option must be the command. Later words are images even when
      // they spell one, so in "apply match" the image is called "match".
      if (a->command == Command::kNone && !optionsEnded) {
        for (const Named& n : kCommands) {
          if (arg == n.name) a->command = n.command;
        }
        if (a->command == Command::kNone) {
          *error = "unknown command '" + arg + "' (analyze, apply, match, histogram, about)";
          return false;
        }
      } else {
        a->images.push_back(arg);
      }
      continue;
    }
    // --help and --version have no row in kOptions, so they are caught before Find and never enter
    // given. The walk still goes on after them, so a wrong option elsewhere on the line is
    // reported even beside --help.
    if (arg == "--help" || arg == "-h") {
      a->help = true;
      continue;
    }
    if (arg == "--version") {
      a->version = true;
      continue;
    }
    std::string value;
    bool hasInline = false;
    const Option* o = Find(arg, &value, &hasInline);
    if (o == nullptr) {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    // Cuts the value off, so "--strength=500" is called "--strength" in messages. An inline value
    // comes only with a '=', so the find here cannot fail.
    std::string spelling = hasInline ? arg.substr(0, arg.find('=')) : arg;
    for (const Given& g : given) {
      // Compares rows, not spellings: "-o a.jpg --output b.jpg" is refused as given twice. A
      // repeated flag is harmless and passes.
      if (g.option == o && o->takesValue) {
        *error = spelling + " given twice";
        return false;
      }
    }
    given.push_back(Given{o, spelling});
    if (o->takesValue && !hasInline) {
      if (i + 1 >= argc) {
        *error = spelling + " needs a value";
        return false;
      }
      // Takes the next argument whatever it looks like, even one that starts with '-'. This is how
      // "-o -" reaches the refusal in CheckNeeds, and why "-o --all" makes "--all" the output's
      // name rather than a flag.
      value = argv[++i];
    }
    // Catches both "--mask=" and an empty separate argument. The later checks depend on it, as
    // they take an empty text member to mean that the option was not given.
    if (o->takesValue && value.empty()) {
      *error = spelling + " needs a value";
      return false;
    }
    if (o->field == Field::kJobs) {
      if (!ParseJobs(value, &a->jobs)) {
        *error = "--jobs takes a whole number from 1 to 9999, not '" + value + "'";
        return false;
      }
    } else if (o->field == Field::kStrength) {
      if (!ParseStrength(value, &a->strength)) {
        *error = "--strength takes a whole number from 0 to 100, not '" + value + "'";
        return false;
      }
    } else if (o->field == Field::kQuality) {
      if (!ParseQuality(value, &a->quality)) {
        *error = "--quality takes a whole number from 1 to 100, not '" + value + "'";
        return false;
      }
    } else if (o->field == Field::kShard) {
      if (!ParseShard(value, &a->shardIndex, &a->shardCount)) {
        *error = "--shard takes I/N, a task's index from 0 and the number of tasks (0/8 to "
                 "7/8 for eight), not '" + value + "'";
        return false;
      }
    } else if (o->field == Field::kCubeSize) {
      if (!ParseCubeSize(value, &a->cubeSize)) {
        *error = "--cube-size takes a whole number from 2 to " + std::to_string(kMostCube3DSize) +
                 ", not '" + value + "'";
        return false;
      }
    } else if (o->field == Field::kKeep) {
      if (!ParseKeep(value, &a->keep)) {
        *error = "--keep takes 'lightness' or 'colour', not '" + value + "'";
        return false;
      }
    } else if (std::string* text = TextField(a, o->field)) {
      *text = value;
    } else if (o->field == Field::kAll) {
      a->applyAll = true;
    } else if (o->field == Field::kDialog) {
      a->dialog = true;
    } else if (o->field == Field::kSkipExisting) {
      a->skipExisting = true;
    } else if (o->field == Field::kPartialClip) {
      a->partialClip = true;
    } else if (o->field == Field::kKeepFolders) {
      a->keepFolders = true;
    } else if (o->field == Field::kSeries) {
      a->series = true;
    } else if (o->field == Field::kRawValues) {
      a->rawValues = true;
    } else if (o->field == Field::kLossless) {
      a->lossless = true;
    }
  }
  // Comes before the checks on the command, so "orvane --help" succeeds with no command, and
  // "orvane match --help" does without the images match needs.
  if (a->help) return true;
  if (a->version) {
    // The version asks the module too; only the options that choose it fit.
    for (const Given& g : given) {
      // Only options are examined; a command or images beside --version are not refused.
      if (g.option->field != Field::kPlugin && g.option->field != Field::kHost) {
        *error = "--version does not take " + g.spelling;
        return false;
      }
    }
    return true;
  }
  for (const Given& g : given) {
    // With no command there is nothing to test the options against, so they pass here and
    // CheckNeeds reports the missing command instead.
    if (a->command != Command::kNone && (g.option->commands & Bit(a->command)) == 0) {
      *error = std::string(CommandName(a->command)) + " does not take " + g.spelling;
      return false;
    }
  }
  *error = CheckNeeds(*a);
  return error->empty();
}

std::vector<OptionSpelling> ListOptions() {
  std::vector<OptionSpelling> list;
  for (const Option& o : kOptions) {
    OptionSpelling spelling;
    spelling.name = o.name;
    // A std::string must not be built from a null pointer, so an option without a short name gets
    // "".
    spelling.shortName = o.shortName != nullptr ? o.shortName : "";
    spelling.takesValue = o.takesValue;
    // Unpacks the bits into a list in the order of kCommands, whatever order the row's constants
    // were written in.
    for (const Named& n : kCommands) {
      if ((o.commands & Bit(n.command)) != 0) spelling.commands.push_back(n.command);
    }
    list.push_back(spelling);
  }
  return list;
}

