// UTF-8 to UTF-16 and back, for the system's wide-character calls, and the system's own
// words for an error.
#pragma once

#include <string>
#include <string_view>

namespace rolvane::platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's message for an error code (GetLastError's), in the user's language, in UTF-8,
// without the full stop and line break it ends with.
std::string SystemMessage(unsigned long error);

// ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW's headers lack: a folder where a file belongs.
inline constexpr unsigned long kErrorDirectoryNotSupported = 336;

}  // namespace rolvane::platform
