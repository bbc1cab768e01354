// The UTF-16 units of a memo line: surrogate pairs and the code points they make.
#pragma once

#include <QtGlobal>

#include "core/text_ops.h"

namespace rolvane {

inline bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

inline qsizetype Size(const Text& s) {
  return static_cast<qsizetype>(s.size());
}

// The code point at `at` and how many units it takes; a lone surrogate is one unit.
inline char32_t CodeAt(const Text& s, qsizetype at, qsizetype& units) {
  const char16_t u = s[static_cast<size_t>(at)];
  if (IsHighSurrogate(u) && at + 1 < Size(s) && IsLowSurrogate(s[static_cast<size_t>(at) + 1])) {
    units = 2;
    return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[static_cast<size_t>(at) + 1] - 0xDC00);
  }
  units = 1;
  return u;
}

}  // namespace rolvane
