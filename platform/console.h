#pragma once

#include <ostream>

namespace rolvane::platform {

// Text written to a console window goes through the console's own UTF-16 calls, so "não"
// reads right whatever code page the console uses (Windows). Files and pipes still get the
// UTF-8 bytes unchanged. Elsewhere terminals take UTF-8 as it is, and this does nothing.
void WriteConsolesInUnicode(std::ostream& out, std::ostream& err);

}  // namespace rolvane::platform
