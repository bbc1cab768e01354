#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console_width.h"

namespace rolvane::platform {

int StandardOutputColumns() {
  if (::isatty(STDOUT_FILENO) != 1)
    return 0;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
    return 0;
  return size.ws_col;
}

}  // namespace rolvane::platform
