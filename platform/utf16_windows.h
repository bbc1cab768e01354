// UTF-8 to UTF-16 and back, for the system's wide-character calls.
#pragma once

#include <string>
#include <string_view>

namespace rolvane::platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace rolvane::platform
