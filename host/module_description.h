// module_description.h - a module's property list as the answer to a
// describe request gives it.
#pragma once

#include <string>

#include "host/property_list.h"
#include "host/protocol.h"

// The property list's name, category, interface version and entry point,
// with the module named shownPath (as the host was asked to load it) and
// the statistics file where the module keeps its statistics, as the
// command's system names it.
ModuleDescription DescribeModule(const PropertyList& list, const std::string& shownPath,
                                 const std::string& statisticsFile);
