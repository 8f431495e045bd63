// output_plan.h - the outputs of an apply or a match, each checked before
// any run: one -o file, or one file an image in --out-dir, made when missing
// and taken away again when the command goes no further; and a --cube LUT.
#pragma once

#include <string>
#include <vector>

#include "command/arguments.h"
#include "command/outcome.h"
#include "command/output_files.h"
#include "command/wine_prefix.h"

class OutputPlan {
 public:
  OutputPlan() = default;
  OutputPlan(const OutputPlan&) = delete;
  OutputPlan& operator=(const OutputPlan&) = delete;
  // A folder made for the plan and never kept goes again.
  ~OutputPlan();

  // The outputs of images, checked against readOnly (every other file the
  // run reads) and the prefix's statistics file.
  Outcome Plan(const Arguments& arguments, const std::vector<std::string>& images,
               const std::vector<std::string>& readOnly, const WinePrefix& prefix);
  // The run goes ahead: a folder made for it stays.
  void Keep() { madeFolder_.clear(); }

  const std::vector<Job>& jobs() const { return jobs_; }

 private:
  std::vector<Job> jobs_;
  std::string madeFolder_;
};

// An output for --stats is checked like an image's output, and more: it is
// never an output of the run (jobs), and what is there already is replaced
// only when it is a statistics file itself. None: done.
Outcome CheckStatsOutput(const Arguments& arguments, const std::vector<std::string>& readOnly,
                         const std::vector<Job>& jobs, const WinePrefix& prefix);
