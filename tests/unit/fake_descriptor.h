// fake_descriptor.h - scripting suites for the shell's tests: a descriptor is
// a plain list of (key, type, value) entries; the reader walks it and its
// close answers what the test asks for (-1715 when a listed key was absent).
#pragma once

#include <cstdint>
#include <vector>

#include "contract/host_interface.h"
#include "tests/unit/shell_fixture.h"

namespace fake_descriptor {

// Plays a host's descriptor routines from memory: ReadingProcs and WritingProcs fill tables of
// function pointers whose working routines share one global State. A test lists entries in
// recorded, GetKey steps through them, the value getters answer for the entry just stepped to, and
// CloseReader compares the keys asked for with those recorded. The put routines append to written,
// and CloseWriter hands back a small handle. Opening a reader or writer resets only its own cursor
// or list, so flags, counters and recorded entries last until a test assigns a new State.
struct Entry {
  FourCharCode key;
  FourCharCode type;
  std::uint32_t value;
};

struct Descriptor {
  std::vector<Entry> entries;
};

struct State {
  Descriptor recorded;           // what the reader delivers
  Descriptor written;            // what the writer was given
  bool endlessKeys = false;      // getKey never says it is done
  bool forceCloseCode = false;
  std::int16_t closeCode = 0;    // with forceCloseCode
  int readersOpened = 0;
  int writersOpened = 0;
  // Index of the next entry to hand out, so the entry a getter answers for lies at position - 1.
  std::size_t position = 0;
  std::vector<FourCharCode> keyList;
  HostHandle writtenHandle = nullptr;
};

inline State state;

// The key list must end in a zero code, since that zero is the only thing that stops the copy; a
// list of 'a', 'b', 0 stores two keys.
inline DescriptorToken OpenReader(HostHandle, const FourCharCode* keyList) {
  ++state.readersOpened;
  state.position = 0;
  state.keyList.clear();
  for (const FourCharCode* k = keyList; *k != 0; ++k) state.keyList.push_back(*k);
  return &state;
}
inline std::int16_t CloseReader(DescriptorToken) {
  // A forced code wins even when it is 0, which lets a test report success although a listed key
  // was absent.
  if (state.forceCloseCode) return state.closeCode;
  for (FourCharCode wanted : state.keyList) {
    bool found = false;
    for (const Entry& e : state.recorded.entries) found = found || e.key == wanted;
    if (!found) return kResultKeyMissing;
  }
  return 0;
}
inline HostBoolean GetKey(DescriptorToken, FourCharCode* key, FourCharCode* type, std::int32_t*) {
  // Position and type stay as they were here, so a caller has to bound its own loop to get out.
  if (state.endlessKeys) {
    *key = MakeFourCharCode('z', 'z', 'z', 'z');
    return 1;
  }
  if (state.position >= state.recorded.entries.size()) return 0;
  *key = state.recorded.entries[state.position].key;
  *type = state.recorded.entries[state.position].type;
  ++state.position;
  return 1;
}
// Valid only after GetKey has handed out an entry: it has already moved position on, so after the
// first entry position is 1 and index 0 is read.
inline std::uint32_t CurrentValue() { return state.recorded.entries[state.position - 1].value; }
inline std::int16_t GetEnumerated(DescriptorToken, FourCharCode* value) {
  *value = CurrentValue();
  return 0;
}
inline std::int16_t GetBoolean(DescriptorToken, HostBoolean* value) {
  *value = static_cast<HostBoolean>(CurrentValue());
  return 0;
}

inline DescriptorToken OpenWriter() {
  ++state.writersOpened;
  state.written.entries.clear();
  return &state;
}
inline std::int16_t CloseWriter(DescriptorToken, HostHandle* descriptor) {
  *descriptor = shell_fixture::NewTestHandle(4);
  // The handle carries none of the written entries; keeping its address lets a test check that the
  // very same handle is passed on.
  state.writtenHandle = *descriptor;
  return 0;
}
inline std::int16_t PutEnumerated(DescriptorToken, FourCharCode key, FourCharCode type,
                                  FourCharCode value) {
  state.written.entries.push_back({key, type, value});
  return 0;
}
inline std::int16_t PutBoolean(DescriptorToken, FourCharCode key, HostBoolean value) {
  state.written.entries.push_back({key, MakeFourCharCode('b', 'o', 'o', 'l'), value});
  return 0;
}

// The routines the module never calls only need to be present.
template <typename... Args>
std::int16_t Unused(Args...) {
  // Output parameters are left untouched, so a caller sees whatever it stored there before the
  // call.
  return 0;
}

// Each Unused argument list has to spell out its slot's signature, because a function pointer does
// not convert to another function type. The 18 counts every routine assigned below.
inline ReadDescriptorProcs ReadingProcs() {
  ReadDescriptorProcs p{};
  p.version = 0;
  p.routineCount = 18;
  p.openReader = OpenReader;
  p.closeReader = CloseReader;
  p.getKey = GetKey;
  p.getInteger = Unused<DescriptorToken, std::int32_t*>;
  p.getFloat = Unused<DescriptorToken, double*>;
  p.getUnitFloat = Unused<DescriptorToken, FourCharCode*, double*>;
  p.getBoolean = GetBoolean;
  p.getText = Unused<DescriptorToken, HostHandle*>;
  p.getAlias = Unused<DescriptorToken, HostHandle*>;
  p.getEnumerated = GetEnumerated;
  p.getClass = Unused<DescriptorToken, FourCharCode*>;
  p.getSimpleReference = Unused<DescriptorToken, void*>;
  p.getObject = Unused<DescriptorToken, FourCharCode*, HostHandle*>;
  p.getCount = Unused<DescriptorToken, std::uint32_t*>;
  p.getString = Unused<DescriptorToken, std::uint8_t*>;
  p.getPinnedInteger = Unused<DescriptorToken, std::int32_t, std::int32_t, std::int32_t*>;
  p.getPinnedFloat = Unused<DescriptorToken, const double*, const double*, double*>;
  p.getPinnedUnitFloat =
      Unused<DescriptorToken, const double*, const double*, FourCharCode*, double*>;
  return p;
}

inline WriteDescriptorProcs WritingProcs() {
  WriteDescriptorProcs p{};
  p.version = 0;
  p.routineCount = 16;
  p.openWriter = OpenWriter;
  p.closeWriter = CloseWriter;
  p.putInteger = Unused<DescriptorToken, FourCharCode, std::int32_t>;
  p.putFloat = Unused<DescriptorToken, FourCharCode, const double*>;
  p.putUnitFloat = Unused<DescriptorToken, FourCharCode, FourCharCode, const double*>;
  p.putBoolean = PutBoolean;
  p.putText = Unused<DescriptorToken, FourCharCode, HostHandle>;
  p.putAlias = Unused<DescriptorToken, FourCharCode, HostHandle>;
  p.putEnumerated = PutEnumerated;
  p.putClass = Unused<DescriptorToken, FourCharCode, FourCharCode>;
  p.putSimpleReference = Unused<DescriptorToken, FourCharCode, const void*>;
  p.putObject = Unused<DescriptorToken, FourCharCode, FourCharCode, HostHandle>;
  p.putCount = Unused<DescriptorToken, FourCharCode, std::uint32_t>;
  p.putString = Unused<DescriptorToken, FourCharCode, const std::uint8_t*>;
  p.putScopedClass = Unused<DescriptorToken, FourCharCode, FourCharCode>;
  p.putScopedObject = Unused<DescriptorToken, FourCharCode, FourCharCode, HostHandle>;
  return p;
}

}  // namespace fake_descriptor
