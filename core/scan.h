// Fast scans over UTF-16 code units for the loops that walk a whole page. Each is a plain
// function with an SSE2 body and a scalar one that gives the same answer; the SSE2 bodies
// are the only vector code of the program. Building with ROLVANE_SIMD=OFF compiles the
// scalar bodies everywhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

// x86-64 always has SSE2; MSVC says so with _M_X64 rather than __SSE2__.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ROLVANE_NO_SIMD)
#define ROLVANE_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace rolvane {

#if ROLVANE_SCAN_SSE2
namespace scan_detail {

inline __m128i Load(const char16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Splat(char16_t c) {
  return _mm_set1_epi16(static_cast<short>(c));
}
inline __m128i Equal(__m128i v, char16_t c) {
  return _mm_cmpeq_epi16(v, Splat(c));
}
// One bit per unit (bit k for unit k) from a mask of 16-bit lanes.
inline unsigned UnitBits(__m128i lanes) {
  const __m128i bytes = _mm_packs_epi16(lanes, _mm_setzero_si128());
  return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

}  // namespace scan_detail
#endif

// Asks for the cache line at `p` ahead of its use. Only a hint: where the compiler has no
// way to give it, nothing is done.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#elif ROLVANE_SCAN_SSE2
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
  static_cast<void>(p);
#endif
}

// Widens the ASCII bytes at the start of s[0..n) into UTF-16 units at w, stopping before the
// first group (sixteen bytes with SSE2, eight without) that holds a byte of 0x80 or more;
// returns how many bytes it widened. Pages are mostly ASCII, so decoding is mostly this.
inline size_t WidenAsciiRun(const unsigned char* s, size_t n, char16_t* w) {
  size_t i = 0;
#if ROLVANE_SCAN_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(v) != 0)
      return i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    bool ascii = true;
    for (size_t k = 0; k < 8; ++k)
      ascii = ascii && s[i + k] < 0x80;
    if (!ascii)
      return i;
    for (size_t k = 0; k < 8; ++k)
      w[i + k] = s[i + k];
  }
  return i;
}

// Index of the first byte of 0x80 or more in s[0..n), or n: where a UTF-8 check must look
// closer.
inline size_t FindNonAscii(const unsigned char* s, size_t n) {
  size_t i = 0;
#if ROLVANE_SCAN_SSE2
  for (; i + 16 <= n; i += 16) {
    const int bits = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (bits != 0)
      return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(bits)));
  }
#endif
  for (; i < n; ++i) {
    if (s[i] >= 0x80)
      return i;
  }
  return n;
}

// Index of the first place at or after `from` where `needle` (two bytes at least) stands in
// `hay`, or npos: std::string_view::find's answer, sixteen places at a time where a place is
// looked at closer only when both its first and its last byte match, which in mark-up is
// rare for a needle such as "</table>".
inline size_t FindBytes(std::string_view hay, std::string_view needle, size_t from) {
  const size_t m = needle.size();
  if (m < 2 || from > hay.size() || hay.size() - from < m)
    return hay.find(needle, from);
  const char* h = hay.data();
  const size_t last = hay.size() - m;  // the last place a match can begin
  size_t i = from;
#if ROLVANE_SCAN_SSE2
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i end = _mm_set1_epi8(needle.back());
  for (; i + 15 <= last; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
    auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end))));
    while (bits != 0) {
      const size_t at = i + static_cast<size_t>(std::countr_zero(bits));
      if (hay.substr(at, m) == needle)
        return at;
      bits &= bits - 1;
    }
  }
#endif
  return hay.find(needle, i);
}

// Index of the first unit equal to a, b or c in p[0..n), or n.
inline size_t FindAnyOfThree(const char16_t* p, size_t n, char16_t a, char16_t b, char16_t c) {
  size_t i = 0;
#if ROLVANE_SCAN_SSE2
  using namespace scan_detail;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = Load(p + i);
    const unsigned bits =
        UnitBits(_mm_or_si128(_mm_or_si128(Equal(v, a), Equal(v, b)), Equal(v, c)));
    if (bits != 0)
      return i + static_cast<size_t>(std::countr_zero(bits));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == a || p[i] == b || p[i] == c)
      return i;
  }
  return n;
}

// Index of the first unit equal to a or b in p[0..n), or n.
inline size_t FindEitherUnit(const char16_t* p, size_t n, char16_t a, char16_t b) {
  return FindAnyOfThree(p, n, a, b, b);
}

inline size_t FindUnit(const char16_t* p, size_t n, char16_t c) {
  return FindAnyOfThree(p, n, c, c, c);
}

// Of the eight starts p, p+1, ..., p+7: bit k set where p[k] is `first` and p[k + gap] is
// `last`. Reads p[0..8 + gap).
inline unsigned FirstAndLastAt8(const char16_t* p, size_t gap, char16_t first, char16_t last) {
#if ROLVANE_SCAN_SSE2
  using namespace scan_detail;
  return UnitBits(_mm_and_si128(Equal(Load(p), first), Equal(Load(p + gap), last)));
#else
  unsigned bits = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (p[k] == first && p[k + gap] == last)
      bits |= 1u << k;
  }
  return bits;
#endif
}

// The page sweep's candidates among the eight units p[0..8): bit k set where p[k] is `mark`,
// or a "<" that can begin a token: `a` three places on, `r` `rAt` places on, or a CR or LF
// among the next four units. Reads p[0..12); rAt is at most 4.
inline unsigned TagCandidates8(const char16_t* p, size_t rAt, char16_t mark, char16_t a,
                               char16_t r) {
#if ROLVANE_SCAN_SSE2
  using namespace scan_detail;
  auto isBreak = [](__m128i v) { return _mm_or_si128(Equal(v, u'\r'), Equal(v, u'\n')); };
  const __m128i v0 = Load(p);
  const __m128i v3 = Load(p + 3);
  __m128i next = _mm_or_si128(Equal(v3, a), Equal(Load(p + rAt), r));
  next = _mm_or_si128(next, _mm_or_si128(isBreak(Load(p + 1)), isBreak(Load(p + 2))));
  next = _mm_or_si128(next, _mm_or_si128(isBreak(v3), isBreak(Load(p + 4))));
  return UnitBits(_mm_or_si128(_mm_and_si128(Equal(v0, u'<'), next), Equal(v0, mark)));
#else
  auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  unsigned bits = 0;
  for (unsigned k = 0; k < 8; ++k) {
    const char16_t* q = p + k;
    const bool next = q[3] == a || q[rAt] == r || isBreak(q[1]) || isBreak(q[2]) || isBreak(q[3]) ||
                      isBreak(q[4]);
    if (*q == mark || (*q == u'<' && next))
      bits |= 1u << k;
  }
  return bits;
#endif
}

}  // namespace rolvane
