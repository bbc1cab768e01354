// A file's name as the messages show it.
#pragma once

#include <string>
#include <string_view>

namespace rolvane {

// `name` (UTF-8) between single quotes, with what could break or forge a line of the log
// escaped: "\n", "\r", "\t", and "\xNN" for each byte of another control character (C0,
// DEL, C1) or of a sequence that is not UTF-8. Everything else as it is, backslashes too, so
// that a Windows path reads as the user wrote it.
std::string QuotedName(std::string_view name);

}  // namespace rolvane
