/*
 * Gets the width from the terminal driver, once standard output is known to be a terminal.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console_width.h"

namespace rolvane::platform {

namespace {
constexpr int kUnknownColumns = 80;
}  // namespace

int StandardOutputColumns() {
  if (::isatty(STDOUT_FILENO) != 1)
    return 0;
  winsize size{};
  // A terminal may report zero columns; that counts as unknown and gives 80.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
    return kUnknownColumns;
  return size.ws_col;
}

}  // namespace rolvane::platform
