// record_callbacks.cpp - the services in hand, for the callbacks without
// context.
#include "host/record_callbacks.h"

namespace {

HostServices* inHand = nullptr;

// Null outside a run and also when the services in hand have no exchange, so both callbacks below
// need just one check.
PixelExchange* ExchangeInHand() { return inHand != nullptr ? inHand->exchange : nullptr; }

}  // namespace

void BeginRecordCallbacks(HostServices* services) { inHand = services; }
void EndRecordCallbacks() { inHand = nullptr; }

HostServices* ServicesInHand() { return inHand; }

HostBoolean RecordAbortTest() {
  PixelExchange* exchange = ExchangeInHand();
  // The null test comes first, so a call outside a run answers 0 and never reads exchange->stop.
  return exchange != nullptr && StopRequested(exchange->stop) ? 1 : 0;
}

std::int16_t RecordAdvanceState() {
  PixelExchange* exchange = ExchangeInHand();
  if (exchange == nullptr) return kHostRequestOutsideImage;
  return DeliverRequest(exchange);
}
