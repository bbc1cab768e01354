// Byte helpers for the ASCII text of the download's protocol: the request, the status line,
// header lines and chunk sizes.
#pragma once

#include <string>
#include <string_view>

namespace rolvane::http {

// Blank here is every byte up to and including the space, as the trimming of texts counts it.
bool IsBlankByte(char c);
std::string_view TrimBytes(std::string_view s);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

}  // namespace rolvane::http
