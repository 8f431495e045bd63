// output_names.h - the name of an image's result, as -o, --out-dir, --suffix
// and --keep-folders give it. Text only: no file is looked at.
//
//   -o OUT.png                          OUT.png (one image)
//   --out-dir OUT                       shoot/day1/a.jpg -> OUT/a.jpg
//   --out-dir OUT --keep-folders        shoot/day1/a.jpg -> OUT/shoot/day1/a.jpg
//   --suffix S                          shoot/day1/a.jpg -> shoot/day1/a-S.jpg
//   --out-dir OUT --suffix S            shoot/day1/a.jpg -> OUT/a-S.jpg
//   (and with --keep-folders as well)   shoot/day1/a.jpg -> OUT/shoot/day1/a-S.jpg
//
// The suffix goes before the last extension (a name with none gets it at the
// end). --keep-folders keeps the folders of a path inside the current
// folder: "." and doubled slashes are dropped (./shoot//a.jpg keeps shoot),
// and an absolute path or one through ".." is refused, because its folders
// would lead out of OUT, and flattening them would hand its result a name
// another image may have.
#pragma once

#include <string>

#include "command/cli/arguments.h"

// Whether the arguments name one result an image (not a LUT alone).
bool NamesOutputs(const Arguments& arguments);

// "" with *output set to the result's name for image; otherwise one line
// saying why the image has none, and *output untouched.
std::string OutputNameFor(const Arguments& arguments, const std::string& image,
                          std::string* output);
