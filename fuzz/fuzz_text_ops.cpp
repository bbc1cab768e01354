// Arbitrary arguments to every text operation and text conversion, each checked against a
// plain, character-by-character statement of its rule.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "encoding.h"
#include "errors.h"
#include "text_ops.h"

namespace {

using rolvane::Text;
using rolvane::TextList;
using rolvane::TextView;

void Check(bool ok) {
  if (!ok)
    std::abort();
}

// Mostly ASCII and Latin-1, where the operations' rules live; a 0xFF byte takes the next two
// bytes as any code unit at all, surrogates included.
Text ConsumeText(FuzzedDataProvider& fdp) {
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

bool Matches(TextView text, size_t at, TextView pattern) {
  return at + pattern.size() <= text.size() && text.substr(at, pattern.size()) == pattern;
}

TextList SplitReference(TextView text, TextView delimiters) {
  TextList parts;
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

Text ReplaceReference(TextView text, TextView pattern, TextView replacement) {
  if (pattern.empty() || text.empty())
    return Text(text);
  Text out;
  size_t i = 0;
  while (i < text.size()) {
    if (Matches(text, i, pattern)) {
      out += replacement;
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

int32_t FindReference(TextView pattern, TextView text, int32_t offset) {
  if (pattern.empty() || text.empty() || offset < 1)
    return 0;
  for (int64_t p = offset;
       p + static_cast<int64_t>(pattern.size()) - 1 <= static_cast<int64_t>(text.size()); ++p) {
    if (Matches(text, static_cast<size_t>(p - 1), pattern))
      return static_cast<int32_t>(p);
  }
  return 0;
}

Text CopyReference(TextView text, int32_t index, int32_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t start = index;
  if (start < 1)
    start = 1;
  if (start > length + 1)
    start = length + 1;
  Text out;
  for (int64_t p = start; p <= length && p - start < count; ++p) {
    out += text[static_cast<size_t>(p - 1)];
  }
  return out;
}

Text DeleteReference(TextView text, int32_t index, int32_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  if (index < 1 || index > length || count <= 0)
    return Text(text);
  const int64_t last = static_cast<int64_t>(index) + count - 1;
  Text out;
  for (int64_t p = 1; p <= length; ++p) {
    if (p < index || p > last)
      out += text[static_cast<size_t>(p - 1)];
  }
  return out;
}

std::optional<int32_t> ParseReference(TextView text) {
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
      if (value > 0xFFFFFFFFull)
        return std::nullopt;  // more than eight significant digits
    }
    uint32_t bits = static_cast<uint32_t>(value);
    if (negative)
      bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9')
      return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > 2147483648LL)
      return std::nullopt;
  }
  if (negative)
    value = -value;
  if (value > 2147483647LL)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int CompareReference(TextView a, TextView b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i])
      return static_cast<uint16_t>(a[i]) < static_cast<uint16_t>(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// What a round trip through UTF-8 keeps: every unpaired surrogate becomes U+FFFD.
Text WithoutLoneSurrogates(TextView text) {
  Text out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
        out[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out[i] = 0xFFFD;
    }
  }
  return out;
}

void CheckParse(TextView text) {
  const std::optional<int32_t> want = ParseReference(text);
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
  const Text a = ConsumeText(fdp);
  const Text b = ConsumeText(fdp);
  const Text c = ConsumeText(fdp);
  const int32_t i = ConsumeIndex(fdp);
  const int32_t n = ConsumeIndex(fdp);

  Check(rolvane::SplitText(a, b) == SplitReference(a, b));
  Check(rolvane::ReplaceAll(a, b, c) == ReplaceReference(a, b, c));
  Check(rolvane::FindFrom(b, a, i) == FindReference(b, a, i));
  Check(rolvane::CopyRange(a, i, n) == CopyReference(a, i, n));
  Check(rolvane::DeleteRange(a, i, n) == DeleteReference(a, i, n));

  const size_t from = fdp.ConsumeIntegralInRange<size_t>(0, a.size() + 2);
  Check(rolvane::FindText(a, b, from) == (b.empty() ? TextView::npos : TextView(a).find(b, from)));

  size_t first = 0;
  size_t end = a.size();
  while (first < end && a[first] <= 0x20)
    ++first;
  while (end > first && a[end - 1] <= 0x20)
    --end;
  Check(rolvane::TrimText(a) == a.substr(first, end - first));

  const Text lower = rolvane::AsciiLower(a);
  const Text upper = rolvane::AsciiUpper(a);
  const Text plain = rolvane::RemoveAccents(a);
  Check(lower.size() == a.size() && upper.size() == a.size() && plain.size() == a.size());
  bool digits = !a.empty();
  for (size_t k = 0; k < a.size(); ++k) {
    const char16_t ch = a[k];
    Check(lower[k] == (ch >= u'A' && ch <= u'Z' ? ch + 32 : ch));
    Check(upper[k] == (ch >= u'a' && ch <= u'z' ? ch - 32 : ch));
    const char16_t p = plain[k];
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

  Check(rolvane::CompareOrdinal(a, b) == CompareReference(a, b));
  Check(rolvane::CompareOrdinal(b, a) == -Sign(rolvane::CompareOrdinal(a, b)));

  Check(rolvane::Utf8ToText(rolvane::TextToUtf8(a)) == WithoutLoneSurrogates(a));
  const std::string raw = fdp.ConsumeRemainingBytesAsString();
  const Text decoded = rolvane::Utf8ToText(raw);
  Check(decoded.size() <= raw.size());
  Check(rolvane::Utf8ToText(rolvane::TextToUtf8(decoded)) == decoded);
  const Text latin = rolvane::Windows1252ToText(raw);
  Check(latin.size() == raw.size());
  for (size_t k = 0; k < raw.size(); ++k) {
    Check(rolvane::TextUnitToWindows1252(latin[k]) == static_cast<unsigned char>(raw[k]));
  }
  return 0;
}
