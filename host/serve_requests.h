// serve_requests.h - the host program's loop: one answer for each request,
// in the order they came, until quit, the end of the input or a broken frame.
#pragma once

#include <string>

#include "host/filter_host.h"
#include "host/protocol.h"
#include "host/request_queue.h"

// How serving ended.
enum class ServeEnd {
  kDone,          // quit, or the end of the input
  kBrokenInput,   // a frame that is not one; *error says why
  kOutputClosed,  // an answer could not be written: the command is gone
};

// Takes requests from queue, runs them on the session and writes each
// answer to out. shownModule names the module in describe answers.
ServeEnd ServeRequests(FilterSession* session, RequestQueue* queue, const ByteWriter& out,
                       const std::string& shownModule, std::string* error);

// The answer a describe request gets; also the one answer of a host whose
// module did not load (hostError set, no description).
HostAnswer DescribeAnswer(const FilterSession* session, const std::string& shownModule,
                          const std::string& loadError);
