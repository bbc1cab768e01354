// The text operations that only the tests and the plain forms use: 1-based search from an
// offset, copying and deleting a range, and upper case. The reader's own steps search and
// cut with 0-based views (FindText, substr).
#pragma once

#include <cstdint>

#include "core/text_ops.h"

namespace rolvane {

int32_t FindFrom(TextView pattern, TextView text, int32_t offset);
Text CopyRange(TextView text, int32_t index, int32_t count);
Text DeleteRange(TextView text, int32_t index, int32_t count);
Text AsciiUpper(TextView text);

}  // namespace rolvane
