// Arbitrary arguments to every text operation and text conversion, each checked against its
// plain, character-by-character form (tests/reference) or a statement of its rule.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/text_ops.h"
#include "tests/reference/reference.h"
#include "tests/support/text_positions.h"

namespace {

using rolvane::Text;
using rolvane::TextView;

// Aborts instead of using assert, so a broken property still stops the run in a build with NDEBUG.
void Check(bool ok) {
  if (!ok)
    std::abort();
}

// Mostly ASCII and Latin-1, where the operations' rules live; a 0xFF byte takes the next two
// bytes as any code unit at all, surrogates included.
Text ConsumeText(FuzzedDataProvider& fdp) {
  // At most 256 bytes, so a text never exceeds 256 units. A 0xFF with fewer than two bytes after
  // it stays U+00FF; FF D8 00 gives the lone surrogate U+D800.
  const std::string bytes = fdp.ConsumeRandomLengthString(256);
  Text text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0xFF && i + 2 < bytes.size()) {
      const auto hi = static_cast<unsigned char>(bytes[i + 1]);
      const auto lo = static_cast<unsigned char>(bytes[i + 2]);
      text += static_cast<char16_t>((hi << 8) | lo);
      i += 2;
    } else {
      text += static_cast<char16_t>(b);
    }
  }
  return text;
}

// Half the draws fall in -3 to 300, just before, inside and just past a text of up to 256 units;
// the others test overflow at the ends of int32_t.
int32_t ConsumeIndex(FuzzedDataProvider& fdp) {
  switch (fdp.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return fdp.ConsumeIntegral<int32_t>();
    case 1:
      return fdp.PickValueInArray({INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX});
    default:
      return fdp.ConsumeIntegralInRange<int32_t>(-3, 300);
  }
}

int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// What a round trip through UTF-8 keeps: every unpaired surrogate becomes U+FFFD.
Text WithoutLoneSurrogates(TextView text) {
  Text out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
        out[i + 1] <= 0xDFFF) {
      // Steps over the low half as well, or the next pass would take it for an unpaired one. D800
      // D800 DC00 becomes FFFD D800 DC00.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out[i] = 0xFFFD;
    }
  }
  return out;
}

// Success and failure must both agree with the reference: a value where it has none fails, and so
// does an error where it has a value. The error must quote the text unchanged.
void CheckParse(TextView text) {
  const std::optional<int32_t> want = rolvane::reference::ParseInteger(text);
  try {
    const int32_t got = rolvane::ParseInteger(text);
    Check(want.has_value() && *want == got);
  } catch (const rolvane::EConvertError& e) {
    Check(!want.has_value());
    Check(e.Message() == u"'" + Text(text) + u"' is not a valid integer value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  // All draws share one buffer, so reordering them changes what a saved input tests.
  const Text a = ConsumeText(fdp);
  const Text b = ConsumeText(fdp);
  const Text c = ConsumeText(fdp);
  const int32_t i = ConsumeIndex(fdp);
  const int32_t n = ConsumeIndex(fdp);

  Check(rolvane::SplitText(a, b) == rolvane::reference::SplitText(a, b));
  Check(rolvane::ReplaceAll(a, b, c) == rolvane::reference::ReplaceAll(a, b, c));
  Check(rolvane::FindFrom(b, a, i) == rolvane::reference::FindFrom(b, a, i));
  Check(rolvane::CopyRange(a, i, n) == rolvane::reference::CopyRange(a, i, n));
  Check(rolvane::DeleteRange(a, i, n) == rolvane::reference::DeleteRange(a, i, n));

  // Up to two past the end, so that starts beyond the text are tried too.
  const size_t from = fdp.ConsumeIntegralInRange<size_t>(0, a.size() + 2);
  // An empty needle is never found, whereas the standard find would return the start position.
  Check(rolvane::FindText(a, b, from) == (b.empty() ? TextView::npos : TextView(a).find(b, from)));

  size_t first = 0;
  size_t end = a.size();
  // Every unit up to 0x20 counts as blank, controls included. The second loop stops at first, so
  // an all-blank text leaves an empty range.
  while (first < end && a[first] <= 0x20)
    ++first;
  while (end > first && a[end - 1] <= 0x20)
    --end;
  Check(rolvane::TrimText(a) == a.substr(first, end - first));

  const Text lower = rolvane::AsciiLower(a);
  const Text upper = rolvane::AsciiUpper(a);
  const Text plain = rolvane::RemoveAccents(a);
  // Equal sizes come first because the loop below indexes all three results by a's positions.
  Check(lower.size() == a.size() && upper.size() == a.size() && plain.size() == a.size());
  // Starts false for an empty text, which has no digits to pass the test.
  bool digits = !a.empty();
  for (size_t k = 0; k < a.size(); ++k) {
    const char16_t ch = a[k];
    Check(lower[k] == (ch >= u'A' && ch <= u'Z' ? ch + 32 : ch));
    Check(upper[k] == (ch >= u'a' && ch <= u'z' ? ch - 32 : ch));
    const char16_t p = plain[k];
    // Whatever the input, the result holds only printable ASCII, backspace, line feed and carriage
    // return; units already among these stay as they are.
    Check(p == 8 || p == 10 || p == 13 || (p >= 0x20 && p <= 0x7E));
    if (ch == 8 || ch == 10 || ch == 13 || (ch >= 0x20 && ch <= 0x7E))
      Check(p == ch);
    digits = digits && ch >= u'0' && ch <= u'9';
  }
  Check(rolvane::IsAllDigits(a) == digits);

  CheckParse(a);
  const int32_t v = fdp.ConsumeIntegral<int32_t>();
  const std::string decimal = std::to_string(v);
  Check(rolvane::FormatInteger(v) == Text(decimal.begin(), decimal.end()));
  Check(rolvane::ParseInteger(rolvane::FormatInteger(v)) == v);

  Check(rolvane::CompareOrdinal(a, b) == rolvane::reference::CompareOrdinal(a, b));
  // Only the right side is reduced to a sign, so the comparison itself must return exactly -1, 0
  // or 1.
  Check(rolvane::CompareOrdinal(b, a) == -Sign(rolvane::CompareOrdinal(a, b)));

  Check(rolvane::Utf8ToText(rolvane::TextToUtf8(a)) == WithoutLoneSurrogates(a));
  // Takes all that is left, so it has to be the last draw.
  const std::string raw = fdp.ConsumeRemainingBytesAsString();
  const Text decoded = rolvane::Utf8ToText(raw);
  // No byte may yield more than one unit: a four-byte sequence becomes two.
  Check(decoded.size() <= raw.size());
  // Decoding leaves no unpaired surrogate, so a second round trip changes nothing.
  Check(rolvane::Utf8ToText(rolvane::TextToUtf8(decoded)) == decoded);
  const Text latin = rolvane::Windows1252ToText(raw);
  Check(latin.size() == raw.size());
  // Each of the 256 byte values must survive the trip, those the code page leaves unassigned
  // included.
  for (size_t k = 0; k < raw.size(); ++k) {
    Check(rolvane::TextUnitToWindows1252(latin[k]) == static_cast<unsigned char>(raw[k]));
  }
  return 0;
}
