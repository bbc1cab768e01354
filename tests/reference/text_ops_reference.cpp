/*
 * Plain, unit-by-unit versions of text operations: splitting, replacing, searching, copying,
 * deleting, integer parsing and ordinal comparison. Positions passed in or returned are 1-based,
 * so the loops subtract 1 when they index the text, and a search result of 0 means not found. The
 * functions share no state; replacing, searching and the hex prefix test rely on the same
 * bounds-checked Matches.
 */
#include <cstdint>
#include <optional>

#include "tests/reference/reference.h"

namespace rolvane::reference {
namespace {

bool Matches(TextView text, size_t at, TextView pattern) {
  return at + pattern.size() <= text.size() && text.substr(at, pattern.size()) == pattern;
}

}  // namespace

TextList SplitText(TextView text, TextView delimiters) {
  TextList parts;
  // Empty text gives no parts at all, whereas a text of one delimiter gives two empty parts.
  if (text.empty())
    return parts;
  Text part;
  for (char16_t c : text) {
    if (delimiters.find(c) != TextView::npos) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

Text ReplaceAll(TextView text, TextView pattern, TextView replacement) {
  if (pattern.empty() || text.empty())
    return Text(text);
  Text out;
  size_t i = 0;
  while (i < text.size()) {
    if (Matches(text, i, pattern)) {
      out += replacement;
      // Scanning resumes after the match, so matches never overlap and replacements are not
      // searched again: "aaa" with "aa" replaced by "b" gives "ba".
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

int32_t FindFrom(TextView pattern, TextView text, int32_t offset) {
  if (pattern.empty() || text.empty() || offset < 1)
    return 0;
  // The 64-bit position keeps the sum from overflowing when offset is near the int32_t maximum.
  for (int64_t p = offset;
       p + static_cast<int64_t>(pattern.size()) - 1 <= static_cast<int64_t>(text.size()); ++p) {
    if (Matches(text, static_cast<size_t>(p - 1), pattern))
      return static_cast<int32_t>(p);
  }
  return 0;
}

Text CopyRange(TextView text, int32_t index, int32_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t start = index;
  if (start < 1)
    start = 1;
  if (start > length + 1)
    start = length + 1;
  Text out;
  // An index below 1 has been moved to 1 without shortening count: index 0, count 2 on "abc" gives
  // "ab". A count of zero or less copies nothing.
  for (int64_t p = start; p <= length && p - start < count; ++p) {
    out += text[static_cast<size_t>(p - 1)];
  }
  return out;
}

Text DeleteRange(TextView text, int32_t index, int32_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  if (index < 1 || index > length || count <= 0)
    return Text(text);
  // Computed in 64 bits because index + count can exceed int32_t when a caller passes a huge count
  // to delete to the end.
  const int64_t last = static_cast<int64_t>(index) + count - 1;
  Text out;
  for (int64_t p = 1; p <= length; ++p) {
    if (p < index || p > last)
      out += text[static_cast<size_t>(p - 1)];
  }
  return out;
}

std::optional<int32_t> ParseInteger(TextView text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
    negative = text[i++] == u'-';
  bool hex = false;
  if (Matches(text, i, u"0x") || Matches(text, i, u"0X")) {
    hex = true;
    i += 2;
  } else if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    i += 1;
  }
  // A sign or prefix with no digits after it, such as "-", "$" or "0x", is not a number.
  if (i == text.size())
    return std::nullopt;
  if (hex) {
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const char16_t c = text[i];
      int d;
      if (c >= u'0' && c <= u'9') {
        d = c - u'0';
      } else if (c >= u'a' && c <= u'f') {
        d = c - u'a' + 10;
      } else if (c >= u'A' && c <= u'F') {
        d = c - u'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + static_cast<uint64_t>(d);
      // Checked after each digit, so value cannot overflow 64 bits, and leading zeros are free to
      // exceed eight digits.
      if (value > 0xFFFFFFFFull)
        return std::nullopt;  // more than eight significant digits
    }
    uint32_t bits = static_cast<uint32_t>(value);
    // Negation wraps modulo 2^32: "-$1" becomes 0xFFFFFFFF and returns -1, the same as
    // "$FFFFFFFF".
    if (negative)
      bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  // Decimal: digits only, at most 2147483647, or 2147483648 with a minus sign.
  Text digits(text.substr(i));
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
  }
  // Without leading zeros a longer number is a larger one, and equal lengths compare as text. One
  // digit is kept, so "000" becomes "0".
  while (digits.size() > 1 && digits[0] == u'0')
    digits.erase(0, 1);
  const Text limit = negative ? u"2147483648" : u"2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
    return std::nullopt;
  int64_t magnitude = 0;
  for (char16_t c : digits)
    magnitude = magnitude * 10 + (c - u'0');
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

int CompareOrdinal(TextView a, TextView b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i])
      return static_cast<uint16_t>(a[i]) < static_cast<uint16_t>(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace rolvane::reference
