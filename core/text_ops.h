// The text operations every step of the reader is written in. Texts are UTF-16 code units;
// positions are 1-based and 0 means "not found". Their edge behaviour (empty parts, indexes
// beyond the end, which characters a trim removes) is part of the reader's results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"

namespace rolvane {

using Text = std::u16string;
using TextView = std::u16string_view;
using TextList = std::vector<Text>;

// An empty text gives no parts; otherwise one part more than there are delimiters.
TextList SplitText(TextView text, TextView delimiters);
Text ReplaceAll(TextView text, TextView pattern, TextView replacement);
// Removes U+0000..U+0020 from both ends.
Text TrimText(TextView text);
bool IsAllDigits(TextView text);
// Folds accented letters through Windows-1252 and blanks what is not printable ASCII.
Text RemoveAccents(TextView text);
// Raises EConvertError "'<text>' is not a valid integer value".
int32_t ParseInteger(TextView text);
Text FormatInteger(int32_t value);
int CompareOrdinal(TextView a, TextView b);

inline bool IsBlank(char16_t c) {
  return c <= 0x20;
}

// 0-based search used by the hot loops; npos when absent.
size_t FindText(TextView text, TextView pattern, size_t from);

}  // namespace rolvane
