#include <windows.h>

#include "platform/console_width.h"

namespace rolvane::platform {

// The window's width, not the buffer's: the buffer of an old console may be far wider
// than what can be seen of it.
int StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0)
    return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace rolvane::platform
