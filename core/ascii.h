// ASCII case and digit tests on a byte or a UTF-16 unit. Only A to Z and 0 to 9 count, so an
// accented letter or any other script never matches: the protocol's names, the page's
// mark-up and the table's keywords are all compared this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rolvane {

template <typename Char>
constexpr Char LowerAscii(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <typename Char>
constexpr Char UpperAscii(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

template <typename Char>
constexpr bool IsAsciiDigit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

// The value of a hexadecimal digit in either case, or -1 when `c` is none.
template <typename Char>
constexpr int HexDigitValue(Char c) {
  if (c >= Char('0') && c <= Char('9'))
    return static_cast<int>(c - Char('0'));
  if (c >= Char('a') && c <= Char('f'))
    return static_cast<int>(c - Char('a')) + 10;
  if (c >= Char('A') && c <= Char('F'))
    return static_cast<int>(c - Char('A')) + 10;
  return -1;
}

// Whether `text` is `lower` (written in lower case) in any case of its ASCII letters, without
// building a lowered copy.
template <typename Char>
constexpr bool EqualsAsciiLower(std::basic_string_view<Char> text,
                                std::basic_string_view<Char> lower) {
  if (text.size() != lower.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i])
      return false;
  }
  return true;
}

// The text with A to Z lowered, every other unit as it is.
template <typename Char>
std::basic_string<Char> AsciiLower(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (Char& c : out)
    c = LowerAscii(c);
  return out;
}

inline std::u16string AsciiLower(std::u16string_view text) {
  return AsciiLower<char16_t>(text);
}

inline std::string AsciiLower(std::string_view text) {
  return AsciiLower<char>(text);
}

}  // namespace rolvane
