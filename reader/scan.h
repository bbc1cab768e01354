// Fast searches for single code units, for the loops that walk a whole page.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rolvane {

// Index of the first unit equal to a or b in p[0..n), or n.
inline size_t FindEitherUnit(const char16_t* p, size_t n, char16_t a, char16_t b) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)));
    if (mask != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == a || p[i] == b)
      return i;
  }
  return n;
}

inline size_t FindUnit(const char16_t* p, size_t n, char16_t c) {
  return FindEitherUnit(p, n, c, c);
}

}  // namespace rolvane
