// host_services.h - what a filter session serves its module besides the
// record itself: the memory handles the module was given, the descriptor
// readers and writers it opened, and the exchange of the run in hand.
//
// A plain record the session owns (filter_host.h); handle_services.h and
// descriptor_suites.h are the procedures over it. Two sessions share
// nothing: a handle or token of one is foreign to the other. The routines
// a module calls find the services they serve through record_callbacks.h.
#pragma once

#include <vector>

struct PixelExchange;
struct HostHandleBlock;   // handle_services.cpp
struct DescriptorReader;  // descriptor_suites.cpp
struct DescriptorWriter;

struct HostServices {
  std::vector<HostHandleBlock*> handles;   // every live handle, made by HostNewHandle
  std::vector<DescriptorReader*> readers;  // readers and writers not yet closed:
  std::vector<DescriptorWriter*> writers;  // the tokens handed out
  PixelExchange* exchange = nullptr;       // the run in hand; null between runs
};
