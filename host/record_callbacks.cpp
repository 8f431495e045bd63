// record_callbacks.cpp - the run in hand, for the callbacks without arguments.
#include "host/record_callbacks.h"

namespace {

PixelExchange* inHand = nullptr;

}  // namespace

void BeginRecordCallbacks(PixelExchange* exchange) { inHand = exchange; }
void EndRecordCallbacks() { inHand = nullptr; }

HostBoolean RecordAbortTest() {
  return inHand != nullptr && StopRequested(inHand->stop) ? 1 : 0;
}

std::int16_t RecordAdvanceState() {
  if (inHand == nullptr) return kHostRequestOutsideImage;
  return DeliverRequest(inHand);
}
