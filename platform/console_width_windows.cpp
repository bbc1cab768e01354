#include <windows.h>

#include "platform/console_width.h"

namespace rolvane::platform {

// The window's width, not the buffer's: the buffer of an old console may be far wider
// than what can be seen of it.
int StandardOutputColumns() {
  constexpr int kUnknownColumns = 80;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (GetConsoleMode(out, &mode) == 0)
    return 0;  // a file or a pipe
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info) == 0)
    return kUnknownColumns;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : kUnknownColumns;
}

}  // namespace rolvane::platform
