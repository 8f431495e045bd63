// record_callbacks.h - the abort test and advance-state callbacks the host
// puts into the filter record.
//
// Both take no arguments, so they cannot be handed the run they serve: the
// exchange of the run in hand is the one piece of process-wide state of the
// host, set by BeginRecordCallbacks and cleared by EndRecordCallbacks. The
// host calls the module on one thread, one run at a time.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "host/pixel_exchange.h"

void BeginRecordCallbacks(PixelExchange* exchange);
void EndRecordCallbacks();

// True (1) when the run in hand was asked to stop; 0 outside a run.
HostBoolean RecordAbortTest();
// DeliverRequest on the run in hand; outside a run, kHostRequestOutsideImage.
std::int16_t RecordAdvanceState();
