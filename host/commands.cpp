// commands.cpp - analyze, apply, match, histogram and about.
//
// Inputs are only read. Every output goes to a temporary file beside its
// target and is moved into place after the run succeeded; an output that
// would replace one of the inputs is refused before any run.
#include "host/commands.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/abort_request.h"
#include "host/filter_host.h"
#include "host/histogram_plot.h"
#include "host/image_files.h"
#include "host/result_text.h"

namespace {

constexpr FourCharCode kModeAnalyze = MakeFourCharCode('m', 'o', 'x', '2');
constexpr FourCharCode kModeApply = MakeFourCharCode('m', 'o', 'x', '3');
constexpr FourCharCode kModeApplyAll = MakeFourCharCode('m', 'o', 'x', '4');
constexpr const char* kStatisticsFile = "C:\\e11hh33";

constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 130;

void Fail(const std::string& message) {
  std::fprintf(stderr, "orvane: %s\n", message.c_str());
  std::fflush(stderr);
}

void Note(const std::string& path, const std::string& note) {
  if (!note.empty()) std::printf("  note: %s: %s\n", path.c_str(), note.c_str());
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {0};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  std::size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

// The folder part of a path; "." when it has none.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2] = {0};
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string result = (n > 0 && n < sizeof full) ? std::string(full, n) : path;
  for (char& c : result) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the statistics file lies, as the user's system names it: under Wine,
// the Linux path inside the prefix's drive C.
std::string StatisticsLocation() {
  using UnixName = char* (*)(const wchar_t*);
  auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix != nullptr) {
    char* name = toUnix(L"C:\\e11hh33");
    if (name != nullptr) {
      std::string unix(name);
      HeapFree(GetProcessHeap(), 0, name);
      return unix;
    }
  }
  return kStatisticsFile;
}

struct Job {
  std::string input;
  std::string output;
};

// Two names for one file (a link, another spelling): the same volume and
// file index. False when either cannot be opened.
bool SameFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return identify(a, &x) && identify(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Everything about the outputs that can be known before a run: none replaces
// an input (under any name), none is named twice, and each can be written
// where it is named. One line and true when something is wrong.
bool RefuseOutputs(const std::vector<Job>& jobs, const std::vector<std::string>& inputs) {
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const Job& job = jobs[j];
    if (job.output.empty()) continue;
    for (const std::string& in : inputs) {
      if (!in.empty() && (FullPath(job.output) == FullPath(in) || SameFile(job.output, in))) {
        Fail("the output " + job.output + " would replace the input " + in +
             "; inputs are never changed");
        return true;
      }
    }
    for (std::size_t k = 0; k < j; ++k) {
      if (FullPath(jobs[k].output) == FullPath(job.output)) {
        Fail("the results of " + jobs[k].input + " and " + job.input + " would both be " +
             job.output + "; give the inputs different names");
        return true;
      }
    }
    if (IsFolder(job.output)) {
      Fail("cannot write " + job.output + ": it is a folder");
      return true;
    }
    std::string folder = FolderOf(FullPath(job.output));
    if (!IsFolder(folder)) {
      Fail("cannot write " + job.output + ": there is no folder " + FolderOf(job.output));
      return true;
    }
  }
  return false;
}

// Loads an image, telling the user of any conversion; one line on failure.
bool LoadReporting(const std::string& path, Image* image) {
  std::string note, error;
  if (!LoadImageFile(path, image, &note, &error)) {
    Fail(error);
    return false;
  }
  Note(path, note);
  return true;
}

// What one run on a file came to: notes for the user, and the reason when it
// failed.
struct FileReport {
  std::vector<std::string> notes;
  std::string failure;
};

void Print(const FileReport& report) {
  for (const std::string& note : report.notes) std::printf("  note: %s\n", note.c_str());
  std::fflush(stdout);
  if (!report.failure.empty()) Fail(report.failure);
}

// One run of the module on the image in path; writes the result to output
// when output is set. Answers true on success.
bool RunOnFile(FilterSession* session, const std::string& path, const std::string& maskPath,
               FourCharCode mode, bool dialog, const std::string& output, FileReport* report) {
  Image image;
  std::string note, error;
  if (!LoadImageFile(path, &image, &note, &report->failure)) return false;
  if (!note.empty()) report->notes.push_back(path + ": " + note);
  SelectionMask mask;
  if (!maskPath.empty() &&
      !LoadMaskFile(maskPath, image.width, image.height, &mask, &report->failure)) {
    return false;
  }
  RunRequest request;
  request.mode = mode;
  request.showDialog = dialog;
  RunOutcome outcome = RunFilter(session, &image, mask.empty() ? nullptr : &mask, request);
  if (!outcome.hostError.empty()) {
    report->failure = path + ": " + outcome.hostError;
    return false;
  }
  if (outcome.result != 0) {
    report->failure = path + ": " + ResultText(outcome.result);
    return false;
  }
  if (!output.empty()) {
    if (!SaveImageFile(output, image, &note, &report->failure)) return false;
    if (!note.empty()) report->notes.push_back(output + ": " + note);
  }
  return true;
}

// A single run, its notes and failure printed as they come.
bool RunOnFile(FilterSession* session, const std::string& path, const std::string& maskPath,
               FourCharCode mode, bool dialog, const std::string& output) {
  FileReport report;
  bool ok = RunOnFile(session, path, maskPath, mode, dialog, output, &report);
  Print(report);
  return ok;
}

bool OpenSession(const CommandLine& line, FilterSession* session) {
  std::string plugin = line.plugin.empty() ? ProgramFolder() + "\\Orvane.8bf" : line.plugin;
  std::string error;
  if (!OpenFilterSession(plugin, session, &error)) {
    Fail(error);
    return false;
  }
  session->stop = StopTest{[](void*) { return AbortRequested(); }, nullptr};
  // Without a display the host has no window, and the module's windows
  // would fail unseen.
  if ((line.dialog || line.command == Command::kAbout) && session->window == nullptr) {
    Fail(std::string(line.dialog ? "--dialog" : "about") + " needs a display, and there is none");
    CloseFilterSession(session);
    return false;
  }
  return true;
}

int Analyze(const CommandLine& line) {
  FilterSession session;
  if (!OpenSession(line, &session)) return kExitFailed;
  bool ok = RunOnFile(&session, line.images[0], line.mask, kModeAnalyze, line.dialog, "");
  CloseFilterSession(&session);
  if (!ok) return AbortRequested() ? kExitInterrupted : kExitFailed;
  std::printf("%s: analyzed; statistics file: %s\n", line.images[0].c_str(),
              StatisticsLocation().c_str());
  return 0;
}

int Apply(const CommandLine& line) {
  std::vector<Job> jobs;
  bool madeOutDir = false;
  if (!line.outDir.empty()) {
    madeOutDir = CreateDirectoryA(line.outDir.c_str(), nullptr) != 0;
    if (!IsFolder(line.outDir)) {
      Fail("cannot use " + line.outDir + " as the output folder: " +
           (GetFileAttributesA(line.outDir.c_str()) != INVALID_FILE_ATTRIBUTES
                ? "it is a file"
                : "its parent folder " + FolderOf(line.outDir) + " does not exist"));
      return kExitFailed;
    }
  }
  // A folder made for a command that then refuses to run is taken away again.
  auto giveUp = [&] {
    if (madeOutDir) RemoveDirectoryA(line.outDir.c_str());
    return kExitFailed;
  };
  for (const std::string& in : line.images) {
    // The folder keeps the user's own kind of separator.
    const char* separator = line.outDir.find('\\') == std::string::npos ? "/" : "\\";
    jobs.push_back(
        Job{in, line.outDir.empty() ? line.output : line.outDir + separator + BaseName(in)});
  }
  std::vector<std::string> inputs = line.images;
  inputs.push_back(line.mask);
  if (RefuseOutputs(jobs, inputs)) return giveUp();

  FilterSession session;
  if (!OpenSession(line, &session)) return giveUp();
  FourCharCode mode = line.applyAll ? kModeApplyAll : kModeApply;
  std::size_t done = 0, failed = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (AbortRequested()) break;
    // The line opens before the run, so a long run shows what it is working on.
    std::printf("[%u/%u] %s -> %s: ", static_cast<unsigned>(i + 1),
                static_cast<unsigned>(jobs.size()), jobs[i].input.c_str(), jobs[i].output.c_str());
    std::fflush(stdout);
    auto started = std::chrono::steady_clock::now();
    FileReport report;
    bool ok = RunOnFile(&session, jobs[i].input, line.mask, mode, line.dialog, jobs[i].output,
                        &report);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bool stopped = !ok && AbortRequested();
    std::printf("%s (%.1f s)\n", ok ? "done" : stopped ? "stopped" : "failed", seconds);
    Print(report);
    if (ok) ++done;
    if (!ok && !stopped) ++failed;
  }
  CloseFilterSession(&session);
  std::size_t skipped = jobs.size() - done - failed;
  std::printf("applied %u of %u images", static_cast<unsigned>(done),
              static_cast<unsigned>(jobs.size()));
  if (failed > 0) std::printf(", %u failed", static_cast<unsigned>(failed));
  if (skipped > 0) std::printf(", %u not done (stopped)", static_cast<unsigned>(skipped));
  std::printf("\n");
  if (AbortRequested()) return kExitInterrupted;
  return failed == 0 ? 0 : kExitFailed;
}

int Match(const CommandLine& line) {
  const std::string& reference = line.images[0];
  const std::string& image = line.images[1];
  std::vector<Job> jobs{Job{image, line.output}};
  if (RefuseOutputs(jobs, {reference, image, line.mask, line.referenceMask})) {
    return kExitFailed;
  }
  // The statistics file is replaced by the first run: everything the second
  // needs is checked before it, so a failure loses nothing.
  for (const auto& [path, maskPath] :
       {std::pair{reference, line.referenceMask}, std::pair{image, line.mask}}) {
    int width = 0, height = 0;
    std::string error;
    if (!CheckImageFile(path, &width, &height, &error) ||
        (!maskPath.empty() && !CheckMaskFile(maskPath, width, height, &error))) {
      Fail(error);
      return kExitFailed;
    }
  }
  FilterSession session;
  if (!OpenSession(line, &session)) return kExitFailed;
  std::printf("analyzing %s ...\n", reference.c_str());
  std::fflush(stdout);
  bool ok = RunOnFile(&session, reference, line.referenceMask, kModeAnalyze, line.dialog, "");
  if (ok) {
    std::printf("applying to %s ...\n", image.c_str());
    std::fflush(stdout);
    ok = RunOnFile(&session, image, line.mask, line.applyAll ? kModeApplyAll : kModeApply,
                   line.dialog, line.output);
  }
  CloseFilterSession(&session);
  if (!ok) return AbortRequested() ? kExitInterrupted : kExitFailed;
  std::printf("%s now follows the colours of %s: %s\n", image.c_str(), reference.c_str(),
              line.output.c_str());
  return 0;
}

int Histogram(const CommandLine& line) {
  std::vector<Job> jobs{Job{"", line.output}};
  if (RefuseOutputs(jobs, line.images)) return kExitFailed;
  std::vector<PlotColumn> columns;
  for (const std::string& path : line.images) {
    Image image;
    if (!LoadReporting(path, &image)) return kExitFailed;
    columns.push_back(CountLevels(image, BaseName(path)));
  }
  Image plot = DrawHistogramPlot(columns);
  std::string note, error;
  if (!SaveImageFile(line.output, plot, &note, &error)) {
    Fail(error);
    return kExitFailed;
  }
  std::printf("histograms of %u image(s): %s\n", static_cast<unsigned>(columns.size()),
              line.output.c_str());
  return 0;
}

int About(const CommandLine& line) {
  FilterSession session;
  if (!OpenSession(line, &session)) return kExitFailed;
  ShowModuleAbout(&session);
  CloseFilterSession(&session);
  return 0;
}

int Version(const CommandLine& line) {
  std::printf("orvane 1.1\n");
  FilterSession session;
  std::string plugin = line.plugin.empty() ? ProgramFolder() + "\\Orvane.8bf" : line.plugin;
  std::string error;
  if (!OpenFilterSession(plugin, &session, &error)) {
    std::printf("filter module: %s\n", error.c_str());
    return 0;
  }
  const PropertyList& p = session.module.properties;
  std::printf("filter module: %s (%s, category %s), filter interface %u.%u, entry point %s\n",
              plugin.c_str(), p.name.c_str(), p.category.c_str(), p.interfaceVersion >> 16,
              p.interfaceVersion & 0xFFFF, p.entryPoint.c_str());
  CloseFilterSession(&session);
  return 0;
}

}  // namespace

int RunCommand(const CommandLine& line) {
  if (line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (line.version) return Version(line);
  InstallAbortHandler();
  switch (line.command) {
    case Command::kAnalyze:
      return Analyze(line);
    case Command::kApply:
      return Apply(line);
    case Command::kMatch:
      return Match(line);
    case Command::kHistogram:
      return Histogram(line);
    case Command::kAbout:
      return About(line);
    case Command::kNone:
      break;
  }
  return 2;
}
