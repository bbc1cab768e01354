#include "vigente/libxml2_version.h"

#include <libxml/parser.h>

#include <cstdlib>

namespace rolvane {

std::string LibXml2Version() {
  // The loaded library's version, as one number: 20914 for 2.9.14.
  const long number = std::strtol(xmlParserVersion, nullptr, 10);
  return "libxml2 " + std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) +
         "." + std::to_string(number % 100);
}

}  // namespace rolvane
