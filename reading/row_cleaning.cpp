// Why one pass gives what the fourteen passes give, for this table of replacements:
//
// - No pattern overlaps itself, and where two patterns can overlap on the page the one
//   that starts first is also the one replaced first: `<p class="` before `">`,
//   `<td colspan="2">` before the `">` at its end, "<br> " before "<br>" at the same place.
//   So taking, from left to right, the first pattern in table order that matches here picks
//   exactly the occurrences the passes replace.
// - Replacements leave "|", "®" or "%", which no pattern contains: nothing can match across
//   them. Only a deletion brings two characters together that the page kept apart, and a
//   later pass could then match across the join. Left of a join in a run of adjacent
//   deletions stands either the page's text before the run or one of the deleted matches
//   (when those after it go first); right of it the page's text after the run, since every
//   deleted match starts with "<" or "T" and no pattern holds either after its start. The
//   pass gives up (and reference::CleanRow runs) whenever some pattern could straddle such a
//   join: first by the pair of characters at it, then, for the few pairs that occur in a
//   pattern, by the texts known on both sides. On the council's pages that never happens.
#include "reading/row_cleaning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/scan.h"

namespace rolvane {
namespace {

struct Replacement {
  TextView pattern;
  TextView replacement;
};

// In this order: the colspan cell tag must go before `">` becomes "®", and the paragraph
// tag's opening before its end does.
constexpr std::array<Replacement, 14> kRowReplacements = {{
    {u"<tr>", u""},
    {u"</tr>", u""},
    {u"</p>", u""},
    {u"<td>", u""},
    {u"<p class=\"", u""},
    {u"<td colspan=\"2\">", u""},
    {u"\">", u"\u00AE"},
    {u"</td>", u"|"},
    {u"<br> ", u"%"},
    {u"<br>", u"%"},
    {u"<span>", u""},
    {u"</span>", u""},
    {u"TabelaSubtitulo", u""},
    {u"Tabelajustificado", u""},
}};

// Lookup tables over the patterns' (ASCII) characters.
struct Tables {
  // Bit 1 << (k + 1) for every pattern k that starts with the character; bit 0 unused.
  std::array<uint16_t, 128> startsWith{};
  // Each character of the patterns gets a bit; leftBit[c] is 0 for the others.
  std::array<uint64_t, 128> leftBit{};
  // pairLeft[c]: the bits of every character a such that "ac" stands in some pattern.
  std::array<uint64_t, 128> pairLeft{};
  // The patterns by their first two characters, hashed; a collision only adds a candidate.
  std::array<uint16_t, 256> startsWithPair{};
  // For each character c, the places (pattern, index q >= 1) where c stands inside a
  // pattern after its start: where a pattern could go on across a join followed by c.
  struct Split {
    uint8_t pattern;
    uint8_t q;
  };
  static constexpr size_t kMaxSplits = 24;
  std::array<std::array<Split, kMaxSplits>, 128> splits{};
  std::array<uint8_t, 128> splitCount{};
};

constexpr size_t PairKey(char16_t first, char16_t second) {
  return (static_cast<size_t>(first) + 3 * static_cast<size_t>(second)) & 255;
}

constexpr Tables MakeTables() {
  Tables t;
  int next = 0;
  for (const Replacement& r : kRowReplacements) {
    for (char16_t c : r.pattern) {
      if (t.leftBit[c] == 0)
        t.leftBit[c] = uint64_t{1} << next++;
    }
  }
  for (size_t k = 0; k < kRowReplacements.size(); ++k) {
    const TextView p = kRowReplacements[k].pattern;
    t.startsWith[p[0]] = static_cast<uint16_t>(t.startsWith[p[0]] | (1u << (k + 1)));
    uint16_t& pair = t.startsWithPair[PairKey(p[0], p[1])];
    pair = static_cast<uint16_t>(pair | (1u << (k + 1)));
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      t.pairLeft[p[i + 1]] |= t.leftBit[p[i]];
    }
    for (size_t q = 1; q < p.size(); ++q) {
      uint8_t& count = t.splitCount[p[q]];
      if (count == Tables::kMaxSplits)
        throw "too many places for one character";
      t.splits[p[q]][count++] = {static_cast<uint8_t>(k), static_cast<uint8_t>(q)};
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

inline uint64_t LeftBit(char16_t c) {
  return c < 128 ? kTables.leftBit[c] : 0;
}
inline uint64_t PairLeft(char16_t c) {
  return c < 128 ? kTables.pairLeft[c] : 0;
}

inline bool EqualUnits(const char16_t* a, const char16_t* b, size_t n) {
  for (; n >= 4; n -= 4, a += 4, b += 4) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y)
      return false;
  }
  for (; n > 0; --n) {
    if (*a++ != *b++)
      return false;
  }
  return true;
}

// Index of the first character at or after `from` that may start a pattern, or row's size:
// every pattern starts with "<", `"` or "T".
inline size_t NextPatternStart(TextView row, size_t from) {
  return from + FindAnyOfThree(row.data() + from, row.size() - from, u'<', u'"', u'T');
}

// The first pattern, in table order, that matches at `at`; -1 when none. Every pattern is
// at least two characters long.
inline int MatchAt(TextView row, size_t at, uint16_t candidates) {
  if (at + 1 >= row.size() || row[at + 1] >= 128)
    return -1;
  auto bits =
      static_cast<unsigned>(candidates & kTables.startsWithPair[PairKey(row[at], row[at + 1])]);
  while (bits != 0) {
    const auto k = static_cast<size_t>(std::countr_zero(bits)) - 1;
    const TextView p = kRowReplacements[k].pattern;
    if (row.size() - at >= p.size() && EqualUnits(row.data() + at, p.data(), p.size())) {
      return static_cast<int>(k);
    }
    bits &= bits - 1;
  }
  return -1;
}

// Could some pattern match across a join that has `left` right before it and `right` right
// after it? Both texts are exact next to the join; what lies beyond their far ends is not
// known, so a pattern that runs past them counts as a possible match.
bool CouldMatchAcross(TextView left, TextView right) {
  const char16_t first = right.front();
  if (first >= 128 || left.empty())
    return false;
  for (size_t i = 0; i < kTables.splitCount[first]; ++i) {
    const Tables::Split split = kTables.splits[first][i];
    const TextView p = kRowReplacements[split.pattern].pattern;
    const size_t q = split.q;
    if (p[q - 1] != left.back())
      continue;
    const TextView head = p.substr(0, q);
    const TextView tail = p.substr(q);
    const bool headFits = q <= left.size() ? left.substr(left.size() - q) == head
                                           : head.substr(q - left.size()) == left;
    if (!headFits)
      continue;
    const bool tailFits = tail.size() <= right.size() ? right.substr(0, tail.size()) == tail
                                                      : tail.substr(0, right.size()) == right;
    if (tailFits)
      return true;
  }
  return false;
}

constexpr size_t kLongestPattern = 17;

}  // namespace

Text reference::CleanRow(TextView row) {
  Text text(row);
  for (const Replacement& r : kRowReplacements)
    text = ReplaceAll(text, r.pattern, r.replacement);
  return text;
}

bool CleanRowSinglePass(TextView row, Text& out) {
  // Every replacement is shorter than its pattern, so the row's length bounds the result.
  out.resize(row.size());
  char16_t* w = out.data();
  const size_t n = row.size();

  // The run of adjacent deleted matches being passed, and what may stand left of a join in
  // it: the page's text before it, and each deleted match.
  bool inRun = false;
  uint64_t runLeft = 0;
  constexpr size_t kMaxLefts = 8;
  TextView lefts[kMaxLefts];
  size_t leftCount = 0;
  size_t lastEnd = 0;  // where the last match ended
  TextView lastMatch;  // and its pattern

  // Ends the run at `j`, the page's next character after it (n at the row's end).
  auto joinIsSafe = [&](size_t j) {
    if (j >= n || (runLeft & PairLeft(row[j])) == 0)
      return true;
    size_t k = j + 1;
    while (k < n && k - j < kLongestPattern && (row[k] >= 128 || kTables.startsWith[row[k]] == 0)) {
      ++k;
    }
    const TextView right = row.substr(j, k - j);
    for (size_t l = 0; l < leftCount; ++l) {
      if (CouldMatchAcross(lefts[l], right))
        return false;
    }
    return true;
  };

  size_t i = 0;
  while (i < n) {
    const char16_t c = row[i];
    const uint16_t candidates = c < 128 ? kTables.startsWith[c] : 0;
    const int k = candidates != 0 ? MatchAt(row, i, candidates) : -1;
    if (k < 0) {
      if (inRun) {
        if (!joinIsSafe(i))
          return false;
        inRun = false;
      }
      // Plain text up to the next character that may start a pattern.
      const size_t next = NextPatternStart(row, i + 1);
      w = std::copy(row.data() + i, row.data() + next, w);
      i = next;
      continue;
    }
    const Replacement& r = kRowReplacements[static_cast<size_t>(k)];
    if (!r.replacement.empty()) {
      if (inRun) {
        if (!joinIsSafe(i))
          return false;
        inRun = false;
      }
      for (char16_t m : r.replacement)
        *w++ = m;
    } else {
      if (!inRun) {
        inRun = true;
        leftCount = 0;
        runLeft = 0;
        if (i > 0) {
          runLeft = LeftBit(row[i - 1]);
          lefts[leftCount++] = i > lastEnd ? row.substr(lastEnd, i - lastEnd) : lastMatch;
        }
      } else if ((runLeft & PairLeft(c)) != 0 || leftCount == kMaxLefts) {
        // A deleted match starts with "<" or "T", which no pattern holds after its start.
        return false;
      }
      runLeft |= LeftBit(r.pattern.back());
      lefts[leftCount++] = r.pattern;
    }
    i += r.pattern.size();
    lastEnd = i;
    lastMatch = r.pattern;
  }
  out.resize(static_cast<size_t>(w - out.data()));
  return true;
}

Text CleanRow(TextView row) {
  Text out;
  if (!CleanRowSinglePass(row, out))
    out = reference::CleanRow(row);
  return out;
}

}  // namespace rolvane
