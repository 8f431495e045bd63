// plugin_data.h - the per-call block and the module's lasting parameters,
// which every layer of the module takes: the entry point and its handlers,
// the passes and the dialog.
//
// PluginData lives in a host handle kept in the host's data word; the entry
// point refills it on every call, so a handler always sees the current call's
// result word and filter record. FilterParameters lives in the filter record's
// parameters handle and lasts from run to run.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "contract/recorded_settings.h"

// The per-call block: every handler and pass takes it as its only argument.
struct PluginData {
  std::int16_t* result;        // the host's result word of the current call
  FilterRecord* filterRecord;  // the filter record of the current call
};

// The lasting parameters, in the parameters handle of the filter record.
struct FilterParameters {
  HostBoolean showDialog;      // Start shows the mode dialog; set at every Start
  std::int16_t rowsPerPass;    // rows a band of Continue steps; Prepare only raises it
  ModeCode mode;               // the mode of the next run
  HostBoolean entireImage;     // scripting's "entire image" flag, carried only
  HostBoolean runWhole;        // this run's Start may run a pass
  HostBoolean hostIsPremiere;  // the 'PrMr' host: no pass ever runs
};

// Whether the host's handle services can be used (the version and every
// routine the module calls); otherwise the module's own handles stand in.
bool HandleServicesUsable(const HandleServices* services);

// The parameters of the current call, read through the handle's data word
// without locking the handle; null while they do not exist.
FilterParameters* ParametersOf(const PluginData* pluginData);

// Stores a result code through the block's result word.
void StoreResult(const PluginData* pluginData, std::int16_t code);

// Sets the input, output and mask rectangles to empty (all four numbers 0),
// in that order, so the host goes on to Finish.
void EmptyRectangles(FilterRecord* record);
