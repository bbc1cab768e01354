// The version of the libxml2 the running program reads HTML with.
#pragma once

#include <string>

namespace rolvane {

// "libxml2 2.9.14"
std::string LibXml2Version();

}  // namespace rolvane
