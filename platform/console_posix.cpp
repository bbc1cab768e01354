#include "platform/console.h"

namespace rolvane::platform {

void WriteConsolesInUnicode(std::ostream& /*out*/, std::ostream& /*err*/) {}

}  // namespace rolvane::platform
