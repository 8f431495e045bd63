// descriptor_suites.cpp - keyed lists in host handles, and their readers and
// writers.
//
// A module is outside input to the host: it may hand back any token or
// handle, so every routine checks that what it gets is a live reader, writer
// or handle of the services in hand first. The routines run inside the
// module's calls, so no exception may leave them: running out of memory
// answers null or kResultOutOfMemory.
#include "host/descriptor_suites.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host/handle_services.h"
#include "host/record_callbacks.h"

namespace {

// These tags go into Entry::type. Each kept kind has one, and a get routine answers only when the
// current entry carries exactly its own tag, so no value is converted from one kind to another.
constexpr FourCharCode kTypeEnumerated = MakeFourCharCode('e', 'n', 'u', 'm');
constexpr FourCharCode kTypeBoolean = MakeFourCharCode('b', 'o', 'o', 'l');
constexpr FourCharCode kTypeInteger = MakeFourCharCode('l', 'o', 'n', 'g');
constexpr FourCharCode kTypeFloat = MakeFourCharCode('d', 'o', 'u', 'b');
constexpr FourCharCode kTypeUnitFloat = MakeFourCharCode('U', 'n', 't', 'F');
constexpr FourCharCode kTypeClass = MakeFourCharCode('t', 'y', 'p', 'e');
constexpr FourCharCode kTypeCount = MakeFourCharCode('c', 'o', 'u', 'n');

// One value as it lies in the descriptor's handle.
struct Entry {
  // Put keeps keys unique within a writer's list; a handle filled some other way has no such
  // guarantee.
  FourCharCode key;
  FourCharCode type;
  // Zero for the kinds that need neither.
  FourCharCode extra;  // the enumeration's type, the float's unit
  // Carries integers, booleans as 0 or 1, and the bits of enumerations, classes and counts. Float
  // kinds leave it 0 and use number instead.
  std::int32_t integer;
  double number;
};

}  // namespace

// Holds its own copy of the entries, so reading does not depend on the handle after opening. The
// list must not change once the reader is open, because current points into it. The type stands
// outside the unnamed namespace because the session's services keep pointers to it.
struct DescriptorReader {
  std::vector<Entry> entries;
  // Index of the entry GetKey delivers next; it only moves forward, so a second pass needs a new
  // reader.
  std::size_t next = 0;
  // Null until the first successful GetKey, which is how a get routine called too early is
  // noticed.
  const Entry* current = nullptr;
  // Keys the module said it expects; they do not filter GetKey and are compared with the entries
  // only at closing.
  std::vector<FourCharCode> wanted;
};

// Collects entries in memory; no handle exists until CloseWriter makes one of the final size.
struct DescriptorWriter {
  std::vector<Entry> entries;
};

namespace {

using Reader = DescriptorReader;
using Writer = DescriptorWriter;

// Compares addresses only and never looks through the token, so a stale or made-up value simply
// finds no match. Readers and writers are in separate lists, so a reader's token does not pass for
// a writer's.
template <typename T>
T* Live(const std::vector<T*>& list, DescriptorToken token) {
  for (T* t : list) {
    if (t == token) return t;
  }
  return nullptr;
}

// Null both when no services are in hand and when the token is unknown; callers answer
// kDescriptorBadToken for either. A non-null result also means ServicesInHand is not null, which
// CloseReader relies on.
Reader* LiveReader(DescriptorToken token) {
  HostServices* services = ServicesInHand();
  return services == nullptr ? nullptr : Live(services->readers, token);
}

Writer* LiveWriter(DescriptorToken token) {
  HostServices* services = ServicesInHand();
  return services == nullptr ? nullptr : Live(services->writers, token);
}

// Takes the pointer out of the list before deleting the object, so the list never holds a pointer
// to freed memory. The caller must not use t afterwards.
template <typename T>
void Forget(std::vector<T*>& list, T* t) {
  list.erase(std::remove(list.begin(), list.end(), t), list.end());
  delete t;
}

// Keeps a new reader or writer in list; false, with it deleted, when memory
// ran out.
template <typename T>
bool Keep(std::vector<T*>& list, T* t) {
  // Growing the list may throw, and at that point nothing else owns t, so it has to be deleted
  // here or it would leak.
  try {
    list.push_back(t);
  } catch (const std::bad_alloc&) {
    delete t;
    return false;
  }
  return true;
}

// Copies the list out of the handle. A null or foreign handle gives an empty list, the same as a
// descriptor without keys. This can throw bad_alloc, which OpenReader catches before it could
// reach the module.
std::vector<Entry> EntriesOf(const HostServices* services, HostHandle descriptor) {
  std::vector<Entry> entries;
  if (!IsHostHandle(services, descriptor)) return entries;
  // Division drops a tail shorter than one entry: with a 24-byte Entry, a 60-byte handle yields
  // two entries and the last 12 bytes are ignored.
  std::size_t count =
      static_cast<std::size_t>(HostHandleSize(services, descriptor)) / sizeof(Entry);
  entries.resize(count);
  if (count > 0) std::memcpy(entries.data(), *descriptor, count * sizeof(Entry));
  return entries;
}

// Writes the entries as raw bytes, the exact layout EntriesOf reads back. Entry must therefore
// stay plain data without pointers or owning members, and both routines must agree on any change
// to it.
HostHandle HandleOf(HostServices* services, const std::vector<Entry>& entries) {
  HostHandle handle =
      HostNewHandle(services, static_cast<std::int32_t>(entries.size() * sizeof(Entry)));
  // An empty list still gets a handle, of size 0, so null means only that the handle could not be
  // made.
  if (handle != nullptr && !entries.empty()) {
    std::memcpy(*handle, entries.data(), entries.size() * sizeof(Entry));
  }
  return handle;
}

// --- Reading -----------------------------------------------------------------

DescriptorToken OpenReader(HostHandle descriptor, const FourCharCode* keyList) {
  HostServices* services = ServicesInHand();
  if (services == nullptr) return nullptr;
  // The nothrow form gives null instead of an exception, which must not cross into the module.
  auto* reader = new (std::nothrow) Reader;
  if (reader == nullptr) return nullptr;
  try {
    // A bad descriptor does not fail the opening: the reader is just empty, GetKey answers 0 at
    // once, and closing reports a missing key if any were wanted.
    reader->entries = EntriesOf(services, descriptor);
    // The key list ends with 0; a list without its end is cut off rather
    // than read past.
    for (int i = 0; keyList != nullptr && i < 256 && keyList[i] != 0; ++i) {
      reader->wanted.push_back(keyList[i]);
    }
  } catch (const std::bad_alloc&) {
    delete reader;
    return nullptr;
  }
  return Keep(services->readers, reader) ? reader : nullptr;
}

// Reports whether the wanted keys exist in the descriptor, not whether the module read them. With
// A and B wanted and only A stored, the answer is kResultKeyMissing, yet the reader is closed all
// the same.
std::int16_t CloseReader(DescriptorToken token) {
  Reader* reader = LiveReader(token);
  if (reader == nullptr) return kDescriptorBadToken;
  std::int16_t code = kResultOk;
  for (FourCharCode key : reader->wanted) {
    bool present = std::any_of(reader->entries.begin(), reader->entries.end(),
                               [key](const Entry& e) { return e.key == key; });
    if (!present) code = kResultKeyMissing;
  }
  // Comes after the loop because it deletes the reader whose lists the loop walks.
  Forget(ServicesInHand()->readers, reader);
  return code;
}

// Steps to the next entry and makes it current for the get routines. At the end it answers 0 and
// leaves current on the last entry, so a get routine called then still reads that one.
HostBoolean GetKey(DescriptorToken token, FourCharCode* key, FourCharCode* type,
                   std::int32_t* flags) {
  Reader* reader = LiveReader(token);
  if (reader == nullptr || reader->next >= reader->entries.size()) return 0;
  reader->current = &reader->entries[reader->next++];
  if (key != nullptr) *key = reader->current->key;
  if (type != nullptr) *type = reader->current->type;
  if (flags != nullptr) *flags = 0;
  return 1;
}

// The current entry if it is of type, with the code a get routine answers.
std::int16_t Current(DescriptorToken token, FourCharCode type, const Entry** entry) {
  Reader* reader = LiveReader(token);
  if (reader == nullptr) return kDescriptorBadToken;
  if (reader->current == nullptr) return kDescriptorNoCurrentKey;
  if (reader->current->type != type) return kDescriptorWrongType;
  *entry = reader->current;
  return 0;
}

std::int16_t GetInteger(DescriptorToken token, std::int32_t* value) {
  const Entry* e = nullptr;
  std::int16_t code = Current(token, kTypeInteger, &e);
  if (code == 0 && value != nullptr) *value = e->integer;
  return code;
}

std::int16_t GetFloat(DescriptorToken token, double* value) {
  const Entry* e = nullptr;
  std::int16_t code = Current(token, kTypeFloat, &e);
  if (code == 0 && value != nullptr) *value = e->number;
  return code;
}

std::int16_t GetUnitFloat(DescriptorToken token, FourCharCode* unit, double* value) {
  const Entry* e = nullptr;
  std::int16_t code = Current(token, kTypeUnitFloat, &e);
  if (code == 0) {
    if (unit != nullptr) *unit = e->extra;
    if (value != nullptr) *value = e->number;
  }
  return code;
}

// Any nonzero stored integer is delivered as 1.
std::int16_t GetBoolean(DescriptorToken token, HostBoolean* value) {
  const Entry* e = nullptr;
  std::int16_t code = Current(token, kTypeBoolean, &e);
  if (code == 0 && value != nullptr) *value = e->integer != 0 ? 1 : 0;
  return code;
}

std::int16_t GetEnumerated(DescriptorToken token, FourCharCode* value) {
  const Entry* e = nullptr;
  std::int16_t code = Current(token, kTypeEnumerated, &e);
  if (code == 0 && value != nullptr) *value = static_cast<FourCharCode>(e->integer);
  return code;
}

std::int16_t GetClass(DescriptorToken token, FourCharCode* value) {
  const Entry* e = nullptr;
  std::int16_t code = Current(token, kTypeClass, &e);
  if (code == 0 && value != nullptr) *value = static_cast<FourCharCode>(e->integer);
  return code;
}

// The cast undoes the one in PutCount: a count of 4000000000 lies in the entry as -294967296 and
// comes back as 4000000000.
std::int16_t GetCount(DescriptorToken token, std::uint32_t* value) {
  const Entry* e = nullptr;
  std::int16_t code = Current(token, kTypeCount, &e);
  if (code == 0 && value != nullptr) *value = static_cast<std::uint32_t>(e->integer);
  return code;
}

std::int16_t GetPinnedInteger(DescriptorToken token, std::int32_t low, std::int32_t high,
                              std::int32_t* value) {
  std::int32_t v = 0;
  std::int16_t code = GetInteger(token, &v);
  // std::clamp is undefined when low exceeds high, so with reversed bounds the value passes
  // through unpinned. With bounds 0 and 100, a stored 130 is delivered as 100. A pinned value
  // still answers 0, so the module is not told of the change.
  if (code == 0 && value != nullptr) *value = low <= high ? std::clamp(v, low, high) : v;
  return code;
}

// A null bound leaves that side open. The upper bound is applied last and wins if the two cross: 5
// with low 10 and high 3 becomes 10, then 3. A NaN fails both comparisons and passes unchanged.
double Pin(double v, const double* low, const double* high) {
  if (low != nullptr && v < *low) v = *low;
  if (high != nullptr && v > *high) v = *high;
  return v;
}

std::int16_t GetPinnedFloat(DescriptorToken token, const double* low, const double* high,
                            double* value) {
  double v = 0;
  std::int16_t code = GetFloat(token, &v);
  if (code == 0 && value != nullptr) *value = Pin(v, low, high);
  return code;
}

// The bounds are compared with the number as stored, without converting units, so they must be in
// the unit the entry carries.
std::int16_t GetPinnedUnitFloat(DescriptorToken token, const double* low, const double* high,
                                FourCharCode* unit, double* value) {
  double v = 0;
  std::int16_t code = GetUnitFloat(token, unit, &v);
  if (code == 0 && value != nullptr) *value = Pin(v, low, high);
  return code;
}

// Answer for the kinds this host does not keep. The token is checked first, so a dead one is
// reported as such; the output arguments are left untouched.
std::int16_t GetRefused(DescriptorToken token) {
  return LiveReader(token) == nullptr ? kDescriptorBadToken : kDescriptorUnsupported;
}
std::int16_t GetText(DescriptorToken token, HostHandle*) { return GetRefused(token); }
std::int16_t GetSimpleReference(DescriptorToken token, void*) { return GetRefused(token); }
std::int16_t GetObject(DescriptorToken token, FourCharCode*, HostHandle*) {
  return GetRefused(token);
}
std::int16_t GetString(DescriptorToken token, std::uint8_t*) { return GetRefused(token); }

// Filled by position, so the order here must match the struct's members. The 18 equals the number
// of routines that follow and must change with them. GetText takes two slots because both are
// refused alike.
ReadDescriptorProcs readProcs{0,
                              18,
                              OpenReader,
                              CloseReader,
                              GetKey,
                              GetInteger,
                              GetFloat,
                              GetUnitFloat,
                              GetBoolean,
                              GetText,
                              GetText,
                              GetEnumerated,
                              GetClass,
                              GetSimpleReference,
                              GetObject,
                              GetCount,
                              GetString,
                              GetPinnedInteger,
                              GetPinnedFloat,
                              GetPinnedUnitFloat};

// --- Writing -----------------------------------------------------------------

DescriptorToken OpenWriter() {
  HostServices* services = ServicesInHand();
  if (services == nullptr) return nullptr;
  auto* writer = new (std::nothrow) Writer;
  if (writer == nullptr) return nullptr;
  return Keep(services->writers, writer) ? writer : nullptr;
}

// Turns the collected entries into a handle and ends the writer, even when memory ran out; the
// token is dead either way and the module cannot retry with it.
std::int16_t CloseWriter(DescriptorToken token, HostHandle* descriptor) {
  Writer* writer = LiveWriter(token);
  if (writer == nullptr) return kDescriptorBadToken;
  HostServices* services = ServicesInHand();
  // Must come before Forget, which deletes the entries being copied.
  HostHandle handle = HandleOf(services, writer->entries);  // null when memory ran out
  Forget(services->writers, writer);
  // With a place to put it, the handle goes to the caller, null included; otherwise it is disposed
  // of here, as nobody else would know of it.
  if (descriptor != nullptr) {
    *descriptor = handle;
  } else {
    HostDisposeHandle(services, handle);
  }
  return handle == nullptr ? kResultOutOfMemory : kResultOk;
}

// Every put routine for a kept kind ends here.
std::int16_t Put(DescriptorToken token, Entry entry) {
  Writer* writer = LiveWriter(token);
  if (writer == nullptr) return kDescriptorBadToken;
  // A key written twice keeps its last value, as in a keyed list.
  for (Entry& e : writer->entries) {
    if (e.key == entry.key) {
      // Replaces the whole entry, type included, at its old position: an integer 5 followed by a
      // float 2.5 under the same key leaves one float entry.
      e = entry;
      return 0;
    }
  }
  try {
    writer->entries.push_back(entry);
  } catch (const std::bad_alloc&) {
    return kResultOutOfMemory;
  }
  return 0;
}

std::int16_t PutInteger(DescriptorToken token, FourCharCode key, std::int32_t value) {
  return Put(token, Entry{key, kTypeInteger, 0, value, 0});
}
// A null pointer stores 0 rather than failing.
std::int16_t PutFloat(DescriptorToken token, FourCharCode key, const double* value) {
  return Put(token, Entry{key, kTypeFloat, 0, 0, value != nullptr ? *value : 0});
}
std::int16_t PutUnitFloat(DescriptorToken token, FourCharCode key, FourCharCode unit,
                          const double* value) {
  return Put(token, Entry{key, kTypeUnitFloat, unit, 0, value != nullptr ? *value : 0});
}
std::int16_t PutBoolean(DescriptorToken token, FourCharCode key, HostBoolean value) {
  return Put(token, Entry{key, kTypeBoolean, 0, value != 0 ? 1 : 0, 0});
}
// The enumeration's type goes into extra, from where FindEnumerated reads it; GetEnumerated
// delivers the value alone.
std::int16_t PutEnumerated(DescriptorToken token, FourCharCode key, FourCharCode type,
                           FourCharCode value) {
  return Put(token, Entry{key, kTypeEnumerated, type, static_cast<std::int32_t>(value), 0});
}
std::int16_t PutClass(DescriptorToken token, FourCharCode key, FourCharCode value) {
  return Put(token, Entry{key, kTypeClass, 0, static_cast<std::int32_t>(value), 0});
}
std::int16_t PutCount(DescriptorToken token, FourCharCode key, std::uint32_t count) {
  return Put(token, Entry{key, kTypeCount, 0, static_cast<std::int32_t>(count), 0});
}

std::int16_t PutRefused(DescriptorToken token) {
  return LiveWriter(token) == nullptr ? kDescriptorBadToken : kDescriptorUnsupported;
}
std::int16_t PutText(DescriptorToken token, FourCharCode, HostHandle) { return PutRefused(token); }
std::int16_t PutSimpleReference(DescriptorToken token, FourCharCode, const void*) {
  return PutRefused(token);
}
std::int16_t PutObject(DescriptorToken token, FourCharCode, FourCharCode, HostHandle) {
  return PutRefused(token);
}
std::int16_t PutString(DescriptorToken token, FourCharCode, const std::uint8_t*) {
  return PutRefused(token);
}
// Stored as a plain class, so GetClass reads it back and nothing marks it as scoped.
std::int16_t PutScopedClass(DescriptorToken token, FourCharCode key, FourCharCode value) {
  return PutClass(token, key, value);
}

// Also filled by position, with 16 as the number of routines that follow. PutObject closes the
// list a second time, so that slot is refused too.
WriteDescriptorProcs writeProcs{0,
                                16,
                                OpenWriter,
                                CloseWriter,
                                PutInteger,
                                PutFloat,
                                PutUnitFloat,
                                PutBoolean,
                                PutText,
                                PutText,
                                PutEnumerated,
                                PutClass,
                                PutSimpleReference,
                                PutObject,
                                PutCount,
                                PutString,
                                PutScopedClass,
                                PutObject};

}  // namespace

ReadDescriptorProcs* HostReadDescriptorProcs() { return &readProcs; }
WriteDescriptorProcs* HostWriteDescriptorProcs() { return &writeProcs; }

int OpenDescriptorTokenCount(const HostServices* services) {
  return services == nullptr ? 0
                             : static_cast<int>(services->readers.size() + services->writers.size());
}

// Works on the services passed in, not those in hand, because a session closes after its run has
// ended. Clearing the lists makes any token still held outside fail the Live check, and a second
// call finds nothing to delete.
void CloseDescriptorTokens(HostServices* services) {
  for (Reader* reader : services->readers) delete reader;
  for (Writer* writer : services->writers) delete writer;
  services->readers.clear();
  services->writers.clear();
}

// BeginRun calls this before the services are in hand, so it builds the handle directly instead of
// opening a writer. The caller owns the result; null means memory ran out.
HostHandle NewEnumeratedDescriptor(HostServices* services, FourCharCode key, FourCharCode type,
                                   FourCharCode value) {
  try {
    return HandleOf(services,
                    {Entry{key, kTypeEnumerated, type, static_cast<std::int32_t>(value), 0}});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Takes the first entry that matches in both key and kind; the same key holding another kind
// counts as not found. On false, type and value keep what they held before.
bool FindEnumerated(const HostServices* services, HostHandle descriptor, FourCharCode key,
                    FourCharCode* type, FourCharCode* value) {
  for (const Entry& e : EntriesOf(services, descriptor)) {
    if (e.key == key && e.type == kTypeEnumerated) {
      if (type != nullptr) *type = e.extra;
      if (value != nullptr) *value = static_cast<FourCharCode>(e.integer);
      return true;
    }
  }
  return false;
}

int DescriptorKeyCount(const HostServices* services, HostHandle descriptor) {
  return static_cast<int>(EntriesOf(services, descriptor).size());
}
