// A test host of our own: asks the module's host identification, linked in
// statically, who this executable is, through the real version API of the
// system, and checks the answers it is given on the command line:
//   hostid_probe CODE=ANSWER...      e.g. PrMr=0x0510000C 8BIM=0
// Each question is asked again after all the others, and the version API is
// counted on the way: the executable's resource must be looked
// at exactly once, and not at all for signatures outside the table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostid/host_identification.h"
#include "platform/platform.h"

namespace {

const VersionApi* real = nullptr;
int pathCalls = 0;
int sizeCalls = 0;
int readCalls = 0;

std::uint32_t CountPath(char* buffer, std::uint32_t limit) {
  ++pathCalls;
  return real->getModuleFileName(buffer, limit);
}
std::uint32_t CountSize(const char* path, std::uint32_t* handle) {
  ++sizeCalls;
  return real->getFileVersionInfoSize(path, handle);
}
bool CountRead(const char* path, std::uint32_t handle, std::uint32_t size, void* block) {
  ++readCalls;
  return real->getFileVersionInfo(path, handle, size, block);
}
const VersionApi counting = {CountPath, CountSize, CountRead, nullptr};

int failures = 0;
void Check(bool ok, const char* what, unsigned long got, unsigned long want) {
  std::printf("%s %s: 0x%08lX (want 0x%08lX)\n", ok ? "ok  " : "FAIL", what, got, want);
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  real = PlatformVersionApi();
  VersionApi api = counting;
  api.verQueryValue = real->verQueryValue;

  Check(IdentifyHostWith(0, &api) == 0, "signature 0", 0, 0);
  Check(IdentifyHostWith(MakeFourCharCode('X', 'X', 'X', 'X'), &api) == 0, "XXXX", 0, 0);
  Check(pathCalls == 0, "no reading for codes outside the table", pathCalls, 0);

  struct Question {
    char name[5];
    FourCharCode code;
    std::uint32_t answer;
  } questions[16];
  int count = 0;
  for (int i = 1; i < argc && count < 16; ++i) {
    const char* arg = argv[i];
    if (std::strlen(arg) < 6 || arg[4] != '=') {
      std::printf("FAIL bad argument %s\n", arg);
      return 2;
    }
    Question& q = questions[count++];
    std::memcpy(q.name, arg, 4);
    q.name[4] = '\0';
    q.code = MakeFourCharCode(arg[0], arg[1], arg[2], arg[3]);
    q.answer = static_cast<std::uint32_t>(std::strtoul(arg + 5, nullptr, 0));
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < count; ++i) {
      // The last round asks the module's own way, without the counter.
      std::uint32_t got = round < 2 ? IdentifyHostWith(questions[i].code, &api)
                                    : IdentifyHost(questions[i].code);
      Check(got == questions[i].answer, questions[i].name, got, questions[i].answer);
      Check(IsKnownHostKind(got) == (questions[i].answer != 0), "known host kind",
            IsKnownHostKind(got), questions[i].answer != 0);
    }
  }
  Check(pathCalls == 1 && sizeCalls == 1, "resource looked at once", sizeCalls, 1);
  Check(readCalls <= 1, "resource read at most once", readCalls, 1);
  std::printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
