// output_plan.h - the outputs of an apply or a match, each checked before
// any run: one -o file, or one file an image (output_names.h: in --out-dir,
// in the image's folders kept under it, or beside the image with --suffix);
// the folders made when missing (as mkdir -p) and taken away again when
// nothing was written in them; and a --cube LUT.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command/cli/arguments.h"
#include "command/status/outcome.h"
#include "command/os/output_files.h"
#include "command/wine/wine_prefix.h"

class OutputPlan {
 public:
  OutputPlan() = default;
  OutputPlan(const OutputPlan&) = delete;
  OutputPlan& operator=(const OutputPlan&) = delete;
  // The folders made for the plan go again when they stayed empty.
  ~OutputPlan();

  // The outputs of images, checked against readOnly (every other file the
  // run reads) and the prefix's statistics file; stopped when a stop signal
  // ended the check.
  Outcome Plan(const Arguments& arguments, const std::vector<std::string>& images,
               const std::vector<std::string>& readOnly, const WinePrefix& prefix);
  // The run goes ahead (what it writes keeps its folders).
  void Keep() {}
  // Only the outputs at index, index + count, ... are this run's; the folders
  // made stay whatever happens, as other runs' outputs of the same list may
  // go in them at any time.
  void KeepShare(std::size_t index, std::size_t count);

  const std::vector<Job>& jobs() const { return jobs_; }

 private:
  // folder and those above it that are missing; purpose names it in the
  // failure ("the output folder").
  Outcome MakeFolders(const std::string& folder, const std::string& purpose);

  std::vector<Job> jobs_;
  std::vector<std::string> madeFolders_;  // each after the folder it lies in
};

// An output for --stats is checked like an image's output, and more: it is
// never an output of the run (jobs), and what is there already is replaced
// only when it is a statistics file itself. None: done. Stopped as Plan is.
Outcome CheckStatsOutput(const Arguments& arguments, const std::vector<std::string>& readOnly,
                         const std::vector<Job>& jobs, const WinePrefix& prefix);
