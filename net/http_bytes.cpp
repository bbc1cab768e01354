/*
 * Trims and compares protocol bytes in place, as views into the caller's text.
 */
#include "net/http_bytes.h"

#include "core/ascii.h"

namespace rolvane::http {

bool IsBlankByte(char c) {
  // Where char is signed, bytes from 0x80 up would be negative without the cast and count as
  // blank.
  return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view TrimBytes(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back()))
    s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(s[i]) != LowerAscii(prefix[i]))
      return false;
  }
  return true;
}

}  // namespace rolvane::http
