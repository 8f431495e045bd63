// arguments.h - the orvane command's arguments as one record: what the
// command line asked for, each field as it was typed (parse_arguments.h fills
// it in and checks it).
#pragma once

#include <string>
#include <vector>

#include "command/grade/keep.h"

enum class Command { kNone, kAnalyze, kApply, kMatch, kHistogram, kAbout };

struct Arguments {
  Command command = Command::kNone;
  std::vector<std::string> images;  // match: the reference first
  std::string output;               // -o, --output
  std::string outDir;               // --out-dir
  std::string mask;                 // --mask
  std::string referenceMask;        // --reference-mask
  std::string plugin;               // --plugin; empty: the host's own Orvane.8bf
  std::string host;                 // --host; empty: orvane-host.exe beside the command
  std::string stats;                // --stats
  std::string from;                 // --from FILE, or "-" for standard input
  std::string cube;                 // --cube: the tables written as a .cube LUT
  int cubeSize = 0;                 // --cube-size N: the LUT as 3D, N points a side; 0: 1D
  std::string look;                 // --look FILE: a .cube LUT the images are graded with
  Keep keep = Keep::kNothing;       // --keep lightness|colour
  std::string report;               // --report DIR: the page to look at the run
  int jobs = 0;                     // --jobs; 0: chosen from the machine
  long shardIndex = 0;              // --shard I/N: I, from 0
  long shardCount = 0;              // --shard I/N: N; 0: no --shard, the whole list
  int strength = 100;               // --strength, 0 to 100
  int quality = 0;                  // --quality, 1 to 100; 0: each format's own
  bool lossless = false;            // --lossless
  bool series = false;              // --series: one set of tables for every image
  bool applyAll = false;            // --all
  bool dialog = false;              // --dialog
  bool skipExisting = false;        // --skip-existing
  bool partialClip = false;         // --partial-clip
  std::string suffix;               // --suffix S: results named a-S.jpg
  bool keepFolders = false;         // --keep-folders: relative folders kept under --out-dir
  bool rawValues = false;           // --raw-values: code values as they are, whatever the profile
  bool help = false;
  bool version = false;
};
