// batch_status.cpp - a batch's results in words.
#include "command/run/batch_status.h"

#include <cstdio>

#include "command/status/status_printer.h"
#include "contract/recorded_settings.h"

namespace {

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// The mode the user chose in the dialog, as Finish handed it back.
std::string ChosenMode(std::uint32_t mode) {
  // Another value, such as Analyze or 0, adds no words to the line.
  if (mode == kModeApplyAll) return ", Apply All as chosen in the dialog";
  if (mode == kModeApply) return ", Apply as chosen in the dialog";
  return "";
}

}  // namespace

// The index counts from 0 and the text from 1: the first of five jobs gives "[1/5] ".
std::string BatchStatus::Head(std::size_t i) const {
  return "[" + std::to_string(i + 1) + "/" + std::to_string(plan_.jobs.size()) + "] ";
}

void BatchStatus::Skipped(std::size_t i) {
  const Job& job = plan_.jobs[i];
  Status().Line(Head(i) + job.input + " -> " + job.output + ": skipped (the output exists)");
}

void BatchStatus::Finished(std::size_t i, const RunResult& r) {
  const Job& job = plan_.jobs[i];
  StatusPrinter& status = Status();
  switch (r.status) {
    case RunStatus::kDone:
      // The recorded mode counts only when a dialog was shown; without one it is whatever the
      // module wrote back, not a choice of the user.
      status.Line(Head(i) + job.input + " -> " + job.output + ": done (" + Seconds(r.seconds) +
                  ")" + (plan_.settings.dialog ? ChosenMode(r.recordedMode) : "") +
                  (r.unchanged ? "; the module ran no pass, so the image is unchanged" : ""));
      break;
    case RunStatus::kOtherMode:
      status.Line(Head(i) + job.input + ": analyzed, as chosen in the dialog; nothing written");
      break;
    // The failure goes out without the "[2/5]" head; for a module's failure, HostStep has already
    // put the input path in front.
    case RunStatus::kFailed: status.Failure(r.failure); break;
    case RunStatus::kHostBroken:
      status.Failure(r.failure);
      // Only a host that died shows what Wine said.
      status.Relay(r.hostSaid);
      break;
    // A stopped image gets no line of its own.
    case RunStatus::kStopped: break;
  }
  // This runs after every status, so the notes of a failed or stopped image are printed too.
  for (const std::string& note : r.notes) status.Line("  note: " + note);
}

void BatchStatus::Progress(const BatchCounts& counts, double seconds) {
  std::string line = ProgressLine(plan_.jobs.size(), counts, seconds);
  // An empty text is not passed on, so the printer is not asked to replace the line it last
  // showed.
  if (!line.empty()) Status().Progress(line);
}

void BatchStatus::EndProgress() { Status().EndProgress(); }

std::string ProgressLine(std::size_t images, const BatchCounts& c, double seconds) {
  std::size_t through = c.done + c.failed + c.skipped;
  // These tests also guard the arithmetic below: the rate never divides by zero seconds and is
  // above zero, and the unsigned images - through cannot wrap.
  if (through == 0 || through >= images || c.notDone > 0 || seconds <= 0) return "";
  double rate = static_cast<double>(through) / seconds;
  std::string line = std::to_string(c.done) + " of " + std::to_string(images) + " done";
  if (c.failed > 0) line += ", " + std::to_string(c.failed) + " failed";
  if (c.skipped > 0) line += ", " + std::to_string(c.skipped) + " skipped";
  char tail[96];
  std::snprintf(tail, sizeof tail, ", %.2f images/s", rate);
  line += tail;
  // The first images carry the hosts' start and the module's first pause,
  // and finish together on many workers: a time left from them is far off.
  // Skipped outputs take no time and say nothing about the rest.
  if (c.done + c.failed < kImagesBeforeEstimate) return line;
  // With 10 images, 3 done and 1 failed after 8 seconds, 4 are through at 0.50 images/s, and the 6
  // left take about 12 s.
  std::snprintf(tail, sizeof tail, ", about %.0f s left",
                static_cast<double>(images - through) / rate);
  return line + tail;
}

std::string CountLine(const BatchPlan& plan, const BatchCounts& c) {
  // The plural follows the number of jobs, not of images done: "applied 0 of 1 image".
  std::string line = "applied " + std::to_string(c.done) + " of " +
                     std::to_string(plan.jobs.size()) +
                     (plan.jobs.size() == 1 ? " image" : " images");
  if (c.failed > 0) line += ", " + std::to_string(c.failed) + " failed";
  if (c.skipped > 0) line += ", " + std::to_string(c.skipped) + " skipped (outputs existed)";
  if (c.notDone > 0) {
    line += ", " + std::to_string(c.notDone) +
            (c.stopped ? " not done (stopped)" : " not done (the host program failed)");
  }
  return line;
}
