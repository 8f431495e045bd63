// module_description.cpp - the describe answer's description.
#include "host/module_description.h"

// Fills the answer's description from an already parsed property list; name, category and entry
// point stay empty where the list gave none.
ModuleDescription DescribeModule(const PropertyList& list, const std::string& shownPath,
                                 const std::string& statisticsFile) {
  ModuleDescription d;
  d.module = shownPath;
  d.name = list.name;
  d.category = list.category;
  d.interfaceVersion = list.interfaceVersion;
  d.entryPoint = list.entryPoint;
  d.statisticsFile = statisticsFile;
  return d;
}
