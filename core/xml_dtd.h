// The one check every XML reader makes before libxml2 sees a document: none of the files we
// read (a workbook's parts, an invoice) has a DTD, so a DOCTYPE or an entity declaration is
// refused outright. Refused before parsing, the parser never gets to look at a system
// identifier (which libxml2 checks as a URI, differently on each system) nor to declare an
// entity at all.
#pragma once

#include <string_view>

namespace rolvane {

// True when `bytes` holds "<!DOCTYPE" or "<!ENTITY" anywhere, in 8-bit text (UTF-8, Latin-1,
// ASCII) or in UTF-16 or UTF-32 of either byte order.
bool DeclaraDTD(std::string_view bytes);

}  // namespace rolvane
