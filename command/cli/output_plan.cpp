// output_plan.cpp - the output folders made with mkdir, the outputs named
// as output_names.h says, and the checks of output_files.h over all of them.
#include "command/cli/output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "command/cli/output_names.h"
#include "command/os/paths.h"
#include "command/wine/statistics_store.h"

OutputPlan::~OutputPlan() {
  // The folders made for the run go again when nothing was written in them
  // (rmdir takes only an empty folder), innermost first.
  for (auto f = madeFolders_.rbegin(); f != madeFolders_.rend(); ++f) rmdir(f->c_str());
}

Outcome OutputPlan::MakeFolders(const std::string& folder, const std::string& purpose) {
  std::string part;
  int error = MakeFolderPath(folder, &madeFolders_, &part);
  if (error != 0) {
    return Outcome::Failed("cannot use " + folder + " as " + purpose + ": cannot make " + part +
                           ": " + std::strerror(error));
  }
  return Outcome::Done();
}

Outcome OutputPlan::Plan(const Arguments& a, const std::vector<std::string>& images,
                         const std::vector<std::string>& readOnly, const WinePrefix& prefix) {
  if (!a.outDir.empty()) {
    Outcome made = MakeFolders(a.outDir, "the output folder");
    if (!made.done()) return made;
    struct stat st {};
    if (stat(a.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Outcome::Failed("cannot use " + a.outDir + " as the output folder: it is a file");
    }
  }
  // The folders kept under the output folder, each made once however many
  // images lie in it.
  std::unordered_set<std::string> kept;
  for (const std::string& in : images) {
    if (!NamesOutputs(a)) break;  // the LUT alone
    std::string out;
    std::string problem = OutputNameFor(a, in, &out);
    if (!problem.empty()) return Outcome::Failed(problem);
    if (a.keepFolders && kept.insert(FolderOf(out)).second) {
      Outcome made = MakeFolders(FolderOf(out), "the output folder of " + in);
      if (!made.done()) return made;
    }
    jobs_.push_back(Job{in, out});
  }
  std::vector<std::string> all = readOnly;
  all.insert(all.end(), images.begin(), images.end());
  // The LUT is one more output of the run, checked with the images'.
  std::vector<Job> checked = jobs_;
  if (!a.cube.empty()) checked.push_back(Job{"", a.cube});
  Outcome outputs = CheckOutputs(checked, all, prefix.statistics);
  if (outputs.done()) RemoveOrphanedTemporaries(checked);
  return outputs;
}

void OutputPlan::KeepShare(std::size_t index, std::size_t count) {
  std::vector<Job> share;
  for (std::size_t i = index; i < jobs_.size(); i += count) share.push_back(jobs_[i]);
  jobs_ = std::move(share);
  madeFolders_.clear();
}

Outcome CheckStatsOutput(const Arguments& a, const std::vector<std::string>& readOnly,
                         const std::vector<Job>& jobs, const WinePrefix& prefix) {
  if (a.stats.empty()) return Outcome::Done();
  for (const Job& job : jobs) {
    if (SameFile(job.output, a.stats)) {
      return Outcome::Failed("the output " + job.output + " and the statistics file " + a.stats +
                             " would be one file; give them different names");
    }
  }
  Outcome checked = CheckOutputs({Job{"", a.stats}}, readOnly, prefix.statistics);
  if (!checked.done()) return checked;
  struct stat st {};
  std::string why;
  if (stat(a.stats.c_str(), &st) == 0 && !CheckStatisticsFile(a.stats, &why)) {
    return Outcome::Failed("--stats " + a.stats +
                           " exists and is not a statistics file; it is left alone (remove it "
                           "first to use that name)");
  }
  return Outcome::Done();
}
