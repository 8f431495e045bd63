// record_callbacks.h - how the routines a module calls find the session they
// serve.
//
// The filter record's callbacks carry no context: the abort test and
// advance-state take no argument at all, the handle and descriptor routines
// only the handle or token they work on. So the one piece of process-wide
// state of the host is a pointer to the services of the session whose run
// is in hand, set by BeginRecordCallbacks and cleared by EndRecordCallbacks;
// everything it points to belongs to that session. The host calls the
// module on one thread, one run at a time.
#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "host/host_services.h"
#include "host/pixel_exchange.h"

void BeginRecordCallbacks(HostServices* services);
void EndRecordCallbacks();

// The services of the run in hand; null outside a run.
HostServices* ServicesInHand();

// True (1) when the run in hand was asked to stop; 0 outside a run.
HostBoolean RecordAbortTest();
// DeliverRequest on the run in hand; outside a run, kHostRequestOutsideImage.
std::int16_t RecordAdvanceState();
