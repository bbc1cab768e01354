/*
 * Asks isatty about standard error's descriptor; a file or pipe gives false.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace rolvane::platform {

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace rolvane::platform
