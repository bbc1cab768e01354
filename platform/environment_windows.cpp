#include <windows.h>

#include "platform/environment.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {

std::optional<std::string> EnvironmentVariable(const char* name) {
  // The wide block: the ANSI one loses what its code page cannot hold.
  const std::wstring wide = WideFromUtf8(name);
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0)
    return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                      : std::optional<std::string>("");
  std::wstring value(size, L'\0');
  const DWORD written = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(written < size ? written : 0);
  return Utf8FromWide(value);
}

}  // namespace rolvane::platform
