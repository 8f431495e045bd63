// scripting.cpp - the mode and the entire-image flag in the host's scripting
// descriptors.
//
// Start reads 'disP' (the mode, enumeration 'mooD') and 'entI' from the
// descriptor the host recorded, disposes of it, and decides whether the dialog
// is shown; Finish writes both back into a fresh descriptor for the host.
// A descriptor is outside input: its keys and values come from whoever
// recorded it, and its routines from the host.
#include "shell/scripting.h"

#include "contract/recorded_settings.h"
#include "shell/host_handles.h"

namespace {

constexpr FourCharCode kKeyAmount = MakeFourCharCode('A', 'm', 'n', 't');
constexpr FourCharCode kKeyList[] = {kKeyAmount, kKeyMode, 0};

// A reader that keeps delivering keys would hold the host's thread for ever;
// no descriptor of ours has more than two.
constexpr int kMostKeysRead = 4096;

bool ReadingRoutinesPresent(const ReadDescriptorProcs* p) {
  return p->openReader && p->closeReader && p->getKey && p->getInteger && p->getFloat &&
         p->getUnitFloat && p->getBoolean && p->getText && p->getAlias && p->getEnumerated &&
         p->getClass && p->getSimpleReference && p->getObject && p->getCount && p->getString &&
         p->getPinnedInteger && p->getPinnedFloat && p->getPinnedUnitFloat;
}

bool WritingRoutinesPresent(const WriteDescriptorProcs* p) {
  return p->openWriter && p->closeWriter && p->putInteger && p->putFloat && p->putUnitFloat &&
         p->putBoolean && p->putText && p->putAlias && p->putEnumerated && p->putClass &&
         p->putSimpleReference && p->putObject && p->putCount && p->putString &&
         p->putScopedClass && p->putScopedObject;
}

// Descriptors are always the host's handles: without usable host services
// the module's own fallback would release memory it never made, so the
// descriptor is then only let go of, and the host keeps what it made.
void DisposeDescriptor(const HandleServices* handleServices, HostHandle descriptor) {
  if (descriptor != nullptr && HandleServicesUsable(handleServices)) {
    DisposeHostHandle(handleServices, descriptor);
  }
}

}  // namespace

bool DescriptorSuitesUsable(const DescriptorParameters* parameters) {
  if (parameters == nullptr || parameters->version != 0) return false;
  const ReadDescriptorProcs* reading = parameters->readProcs;
  const WriteDescriptorProcs* writing = parameters->writeProcs;
  if (writing == nullptr || reading == nullptr) return false;
  if (reading->version != 0 || reading->routineCount < 18) return false;
  if (writing->version != 0 || writing->routineCount < 16) return false;
  return ReadingRoutinesPresent(reading) && WritingRoutinesPresent(writing);
}

std::int16_t CloseDescriptorReader(DescriptorParameters* parameters,
                                   const HandleServices* handleServices, DescriptorToken* token) {
  std::int16_t code = parameters->readProcs->closeReader(*token);
  DisposeDescriptor(handleServices, parameters->descriptor);
  parameters->descriptor = nullptr;
  *token = nullptr;
  return code;
}

void CloseDescriptorWriter(DescriptorParameters* parameters, const HandleServices* handleServices,
                           DescriptorToken* token) {
  DisposeDescriptor(handleServices, parameters->descriptor);
  parameters->descriptor = nullptr;
  HostHandle written = nullptr;
  parameters->writeProcs->closeWriter(*token, &written);
  parameters->descriptor = written;
  parameters->recordInfo = 0;
  *token = nullptr;
}

std::int16_t ReadDescriptorParams(PluginData* pluginData) {
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr) return kResultOutOfMemory;
  FilterRecord* record = pluginData->filterRecord;
  DescriptorParameters* descriptor = record->descriptorParameters;

  std::int16_t code = kResultOk;
  bool usable = DescriptorSuitesUsable(descriptor);
  if (usable) {
    const ReadDescriptorProcs* reading = descriptor->readProcs;
    DescriptorToken token = reading->openReader(descriptor->descriptor, kKeyList);
    if (token != nullptr) {
      FourCharCode key = 0;
      FourCharCode type = 0;
      std::int32_t flags = 0;
      for (int keys = 0; keys < kMostKeysRead && reading->getKey(token, &key, &type, &flags);
           ++keys) {
        if (key == kKeyMode) {
          reading->getEnumerated(token, &parameters->mode);
        } else if (key == kKeyEntireImage) {
          reading->getBoolean(token, &parameters->entireImage);
        }
      }
      code = CloseDescriptorReader(descriptor, record->handleServices, &token);
      if (code != kResultOk && code != kResultKeyMissing) StoreResult(pluginData, code);
    }
  }
  // A recorded run played back silently keeps its recorded mode and shows no
  // window; the dialog is for a run from the menu, or when the host asks.
  parameters->showDialog = (!usable || descriptor->playInfo == kPlayInfoShowDialog) ? 1 : 0;
  return code;
}

std::int16_t WriteDescriptorParams(PluginData* pluginData) {
  FilterParameters* parameters = ParametersOf(pluginData);
  if (parameters == nullptr) return kResultOutOfMemory;
  FilterRecord* record = pluginData->filterRecord;
  DescriptorParameters* descriptor = record->descriptorParameters;
  if (!DescriptorSuitesUsable(descriptor)) return kResultOk;

  const WriteDescriptorProcs* writing = descriptor->writeProcs;
  DescriptorToken token = writing->openWriter();
  if (token == nullptr) return kResultOk;
  writing->putEnumerated(token, kKeyMode, kTypeMode, parameters->mode);
  if (parameters->entireImage) {
    writing->putBoolean(token, kKeyEntireImage, parameters->entireImage);
  }
  CloseDescriptorWriter(descriptor, record->handleServices, &token);
  return kResultOk;
}
