// What the orvane command reads from people rather than from the module: its
// arguments (and the names they give the results), an --from list's text and
// a --stats file. The bytes become an
// argument vector (split at NUL bytes), the same bytes a list, and their
// start a statistics file on disk; none may read or write outside a buffer,
// and what comes back must hold together.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "command/cli/image_list.h"
#include "command/cli/parse_arguments.h"
#include "command/cli/output_names.h"
#include "command/wine/statistics_store.h"

namespace {
std::string statisticsPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("ORVANE_FUZZ_WORK");
  statisticsPath = std::string(folder != nullptr ? folder : "/dev/shm") + "/orvane-fuzz-stats-" +
                   std::to_string(getpid());
  std::atexit([] { std::remove(statisticsPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return -1;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> words{"orvane"};
  std::size_t at = 0;
  while (at <= bytes.size() && words.size() < 64) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    words.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  Arguments arguments;
  std::string error;
  bool parsed = ParseArguments(static_cast<int>(argv.size()), argv.data(), &arguments, &error);
  if (!parsed && error.empty()) std::abort();  // a refusal always says why
  // Each image's result is named, or refused with a reason; a name made
  // under --out-dir stays under it.
  if (parsed && NamesOutputs(arguments)) {
    for (const std::string& image : arguments.images) {
      std::string output;
      std::string problem = OutputNameFor(arguments, image, &output);
      if (problem.empty() == output.empty()) std::abort();
      if (!output.empty() && arguments.output.empty() && !arguments.outDir.empty() &&
          output.compare(0, arguments.outDir.size(), arguments.outDir) != 0) {
        std::abort();
      }
    }
  }

  for (const std::string& name : SplitImageList(bytes)) {
    if (name.empty() || name.find('\n') != std::string::npos) std::abort();
  }

  FILE* file = std::fopen(statisticsPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  bool accepted = CheckStatisticsFile(statisticsPath, &error);
  if (accepted && size < 4096) std::abort();
  return 0;
}
