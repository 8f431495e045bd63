// module_description.cpp - the describe answer's notes.
#include "host/module_description.h"

std::vector<std::string> DescribeModule(const PropertyList& list, const std::string& shownPath,
                                        const std::string& statisticsFile) {
  return {
      "module: " + shownPath,
      "name: " + list.name,
      "category: " + list.category,
      "filter interface: " + std::to_string(list.interfaceVersion >> 16) + "." +
          std::to_string(list.interfaceVersion & 0xFFFF),
      "entry point: " + list.entryPoint,
      "statistics file: " + statisticsFile,
  };
}
