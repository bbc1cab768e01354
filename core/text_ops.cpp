/*
 * Searches, splits, rewrites, converts and compares UTF-16 texts without any shared state, so
 * calls need no order. ReplaceAll finds its matches through FindText, whose npos ends its loop.
 * RemoveAccents takes each unit through a Windows-1252 byte and FoldAccent. ParseInteger hands its
 * refusals to ThrowNotInteger, which quotes the whole input.
 */
#include "core/text_ops.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/ascii.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/scan.h"

namespace rolvane {

size_t FindText(TextView text, TextView pattern, size_t from) {
  const size_t m = pattern.size();
  // Testing `from` first keeps the subtraction from wrapping, and a pattern that fits keeps
  // lastStart from wrapping too.
  if (m == 0 || from > text.size() || text.size() - from < m)
    return TextView::npos;
  const char16_t* base = text.data();
  const size_t lastStart = text.size() - m;
  if (m == 1) {
    const size_t i = from + FindUnit(base + from, text.size() - from, pattern[0]);
    return i < text.size() ? i : TextView::npos;
  }
  const char16_t first = pattern[0];
  const char16_t last = pattern[m - 1];
  // Needs m >= 2, or m - 2 would wrap; one-unit patterns have already returned.
  auto matchesAt = [&](size_t i) {
    return base[i] == first && base[i + m - 1] == last &&
           std::memcmp(base + i + 1, pattern.data() + 1, (m - 2) * sizeof(char16_t)) == 0;
  };
  size_t i = from;
  // Eight starts at a time: only where both the first and the last unit match is the rest
  // compared.
  for (; i + 7 <= lastStart; i += 8) {
    // The loop bound keeps the eighth start, i + 7, within lastStart, so its last unit is still
    // inside the text.
    unsigned bits = FirstAndLastAt8(base + i, m - 1, first, last);
    while (bits != 0) {
      const auto k = static_cast<size_t>(std::countr_zero(bits));
      if (matchesAt(i + k))
        return i + k;
      // Clears the lowest set bit, so candidates are tried from left to right and the first match
      // wins.
      bits &= bits - 1;
    }
  }
  for (; i <= lastStart; ++i) {
    if (matchesAt(i))
      return i;
  }
  return TextView::npos;
}

TextList SplitText(TextView text, TextView delimiters) {
  TextList parts;
  if (text.empty())
    return parts;
  auto isDelimiter = [&](char16_t c) { return delimiters.find(c) != TextView::npos; };
  size_t k = 0;
  for (char16_t c : text)
    k += isDelimiter(c) ? 1 : 0;
  parts.reserve(k + 1);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isDelimiter(text[i])) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The tail is added even when empty: "a;b;" cut at ";" gives "a", "b" and "".
  parts.emplace_back(text.substr(start));
  return parts;
}

Text ReplaceAll(TextView text, TextView pattern, TextView replacement) {
  if (pattern.empty() || text.empty())
    return Text(text);
  std::vector<size_t> hits;
  // Resumes after the whole match, so matches never overlap: "aaa" with "aa" replaced by "b" gives
  // "ba".
  for (size_t p = FindText(text, pattern, 0); p != TextView::npos;
       p = FindText(text, pattern, p + pattern.size())) {
    hits.push_back(p);
  }
  if (hits.empty())
    return Text(text);
  Text out;
  out.resize(text.size() - hits.size() * pattern.size() + hits.size() * replacement.size());
  char16_t* w = out.data();
  size_t from = 0;
  for (size_t p : hits) {
    w = std::copy(text.begin() + from, text.begin() + p, w);
    w = std::copy(replacement.begin(), replacement.end(), w);
    from = p + pattern.size();
  }
  std::copy(text.begin() + from, text.end(), w);
  return out;
}

Text TrimText(TextView text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b]))
    ++b;
  while (e > b && IsBlank(text[e - 1]))
    --e;
  return Text(text.substr(b, e - b));
}

bool IsAllDigits(TextView text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

namespace {

// The table is indexed from 0xC0: 0xC7 (Ç) reads entry 7, 'C', while 0xC5 (Å) reads '.' and comes
// back unchanged.
unsigned char FoldAccent(unsigned char b) {
  // Windows-1252 0xC0..0xFF; '.' where the letter is not folded.
  static constexpr std::string_view kFold =
      "AAAAA..CEEEEIIII.NOOOOO..UUUU..."
      "aaaaa..ceeeeiiii.nooooo..uuuu...";
  if (b < 0xC0)
    return b;
  const char f = kFold[b - 0xC0];
  if (f == '.')
    return b;
  return static_cast<unsigned char>(f);
}

}  // namespace

Text RemoveAccents(TextView text) {
  Text out(text.size(), u' ');
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = FoldAccent(TextUnitToWindows1252(text[i]));
    // Tab (9) is not among the controls kept, so it becomes a space; so does a letter left
    // unfolded. One unit out for each one in keeps positions aligned.
    const bool kept = b == 8 || b == 10 || b == 13 || (b >= 32 && b <= 126);
    out[i] = kept ? static_cast<char16_t>(b) : u' ';
  }
  return out;
}

namespace {

[[noreturn]] void ThrowNotInteger(TextView text) {
  Text message = u"'";
  message.append(text);
  message.append(u"' is not a valid integer value");
  throw EConvertError(std::move(message));
}

}  // namespace

// Skips leading spaces only; a trailing one is refused like any other non-digit. A sign may
// precede a hex prefix.
int32_t ParseInteger(TextView text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' &&
             (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= text.size())
    ThrowNotInteger(text);
  if (hex) {
    uint32_t value = 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int d = HexDigitValue(text[i]);
      if (d < 0)
        ThrowNotInteger(text);
      // Leading zeros don't count towards the eight digits that fit 32 bits, so "$0000000001" is
      // 1.
      if (value != 0 || d != 0)
        ++significant;
      if (significant > 8)
        ThrowNotInteger(text);
      value = (value << 4) | static_cast<uint32_t>(d);
    }
    // Negates modulo 2^32: "-$1" becomes 0xFFFFFFFF, returned as -1, just as "$FFFFFFFF" is.
    if (negative)
      value = 0u - value;
    return static_cast<int32_t>(value);
  }
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9')
      ThrowNotInteger(text);
    value = value * 10 + (c - u'0');
    // Checked at each digit so that the 64-bit value can't overflow. The limit is one above the
    // largest int32_t to let "-2147483648" through; without the minus, the test after the loop
    // refuses it.
    if (value > 2147483648LL)
      ThrowNotInteger(text);
  }
  if (negative)
    value = -value;
  if (value > 2147483647LL)
    ThrowNotInteger(text);
  return static_cast<int32_t>(value);
}

Text FormatInteger(int32_t value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

int CompareOrdinal(TextView a, TextView b) {
  // Compares unit by unit, so a surrogate pair sorts below U+E000..U+FFFF.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace rolvane
