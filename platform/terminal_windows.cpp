/*
 * Asks the C runtime whether stderr's descriptor is a character device.
 */
#include <io.h>

#include <cstdio>

#include "platform/terminal.h"

namespace rolvane::platform {

bool StandardErrorIsTerminal() {
  return ::_isatty(_fileno(stderr)) != 0;
}

}  // namespace rolvane::platform
