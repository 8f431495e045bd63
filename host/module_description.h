// module_description.h - a module's property list in words, for the answer
// to a describe request.
#pragma once

#include <string>
#include <vector>

#include "host/property_list.h"

// One note a property, in this order, each "label: value":
//   module: PATH           the module as the host was asked to load it
//   name: Orvane...        the menu entry
//   category: ZEV          the menu category
//   filter interface: 4.0  major.minor of the interface version
//   entry point: ENTRYPOINT
//   statistics file: PATH  where the module keeps its statistics, as the
//                          command's system names it
std::vector<std::string> DescribeModule(const PropertyList& list, const std::string& shownPath,
                                        const std::string& statisticsFile);
