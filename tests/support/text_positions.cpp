/*
 * String helpers that count positions from 1 and use 0 for "not found", over UTF-16 code units.
 * Ranges are worked out in 64 bits, so a very large count cannot overflow before it is cut to the
 * text.
 */
#include "tests/support/text_positions.h"

#include <algorithm>
#include <cstdint>

namespace rolvane {

int32_t FindFrom(TextView pattern, TextView text, int32_t offset) {
  if (pattern.empty() || text.empty() || offset < 1)
    return 0;
  // Converts to a zero-based start and back: finding "b" in "abcb" from 3 starts at index 2,
  // matches at 3 and returns 4.
  const size_t p = FindText(text, pattern, static_cast<size_t>(offset) - 1);
  return p == TextView::npos ? 0 : static_cast<int32_t>(p + 1);
}

Text CopyRange(TextView text, int32_t index, int32_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  // An index below 1 starts at 1 with the count unchanged, and one past the end gives an empty
  // result: "abc" from 0 for 2 is "ab", from 3 for 5 is "c".
  const int64_t start = std::clamp<int64_t>(index, 1, length + 1);
  if (count <= 0)
    return Text();
  const int64_t n = std::min<int64_t>(count, length - start + 1);
  return Text(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

Text DeleteRange(TextView text, int32_t index, int32_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  // Unlike CopyRange, an index outside the text is not moved into range; the text comes back
  // unchanged.
  if (index < 1 || index > length || count <= 0)
    return Text(text);
  // Deleting 3 from position 2 of "abcde" keeps "a" and what starts at index 4, giving "ae".
  const int64_t n = std::min<int64_t>(count, length - index + 1);
  Text out(text.substr(0, static_cast<size_t>(index - 1)));
  out.append(text.substr(static_cast<size_t>(index - 1 + n)));
  return out;
}

// Works unit by unit in a copy, so the length and all positions stay the same.
Text AsciiUpper(TextView text) {
  Text out(text);
  for (char16_t& c : out)
    c = UpperAscii(c);
  return out;
}

}  // namespace rolvane
