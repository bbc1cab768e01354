#include "core/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/scan.h"

namespace rolvane {
namespace {

// 0x80..0x9F of Windows-1252; the five undefined bytes map to the C1 code points, as
// Windows' own converter does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char16_t kReplacement = 0xFFFD;

char* PutUtf8(char* w, char32_t cp) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

// One UTF-8 sequence read from s[i] on, s[i] not ASCII: its code point and end, or for an
// invalid one the end of its maximal invalid subpart (at least s[i]). Overlong forms,
// surrogates, values above U+10FFFF and sequences cut short are invalid.
struct Utf8Sequencia {
  char32_t cp;
  size_t fim;
  bool valida;
};

Utf8Sequencia LerSequenciaUtf8(const unsigned char* s, size_t n, size_t i) {
  const unsigned char b = s[i];
  // Length and the allowed range of the second byte.
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xF4) {
    len = b < 0xF0 ? 3 : 4;
    cp = b & (len == 3 ? 0x0F : 0x07);
    lo = b == 0xE0 ? 0xA0 : (b == 0xF0 ? 0x90 : 0x80);
    hi = b == 0xED ? 0x9F : (b == 0xF4 ? 0x8F : 0xBF);
  } else {
    return {0, i + 1, false};
  }
  size_t j = i + 1;
  for (size_t k = 1; k < len; ++k, ++j) {
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    if (j >= n || s[j] < min || s[j] > max)
      return {0, j, false};
    cp = (cp << 6) | (s[j] & 0x3F);
  }
  return {cp, j, true};
}

}  // namespace

std::optional<size_t> PrimeiroByteInvalidoUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    i += FindNonAscii(p + i, n - i);
    if (i >= n)
      break;
    const Utf8Sequencia seq = LerSequenciaUtf8(p, n, i);
    if (!seq.valida)
      return i;
    i = seq.fim;
  }
  return std::nullopt;
}

std::optional<size_t> PrimeiroByteInvalidoUtf8(std::string_view bytes, unsigned threads) {
  // Below this many bytes a part does not pay for its thread.
  constexpr size_t kMinPorParte = size_t{1} << 20;
  const size_t partes = std::min<size_t>(threads, bytes.size() / kMinPorParte);
  if (partes < 2)
    return PrimeiroByteInvalidoUtf8(bytes);
  // Each part begins on a byte that is no continuation byte. A valid sequence never runs
  // over such a byte, so a check that finds the bytes before it valid reaches it exactly
  // where the part begins, and a sequence a part's end cuts is invalid in the whole bytes
  // too: the first part that finds an invalid byte finds the whole check's.
  std::vector<size_t> cortes{0};
  for (size_t k = 1; k < partes; ++k) {
    size_t corte = bytes.size() / partes * k;
    while (corte < bytes.size() && (static_cast<unsigned char>(bytes[corte]) & 0xC0) == 0x80)
      ++corte;
    if (corte > cortes.back() && corte < bytes.size())
      cortes.push_back(corte);
  }
  cortes.push_back(bytes.size());
  std::vector<std::optional<size_t>> achados(cortes.size() - 1);
  auto conferir = [&](size_t k) {
    const size_t inicio = cortes[k];
    if (const auto achado = PrimeiroByteInvalidoUtf8(bytes.substr(inicio, cortes[k + 1] - inicio)))
      achados[k] = inicio + *achado;
  };
  {
    std::vector<std::jthread> linhas;
    linhas.reserve(achados.size() - 1);
    // A thread the system cannot start leaves its part, and every later one, to this one.
    size_t iniciadas = 1;
    try {
      for (; iniciadas < achados.size(); ++iniciadas)
        linhas.emplace_back(conferir, iniciadas);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    conferir(0);
    for (size_t k = iniciadas; k < achados.size(); ++k)
      conferir(k);
  }
  for (const auto& achado : achados) {
    if (achado)
      return achado;
  }
  return std::nullopt;
}

size_t DecodeUtf8(std::string_view bytes, bool last, char16_t* out, size_t& written) {
  char16_t* w = out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const size_t run = WidenAsciiRun(s + i, n - i, w);
    w += run;
    i += run;
    if (i >= n)
      break;
    const unsigned char b = s[i];
    if (b < 0x80) {
      *w++ = b;
      ++i;
      continue;
    }
    const Utf8Sequencia seq = LerSequenciaUtf8(s, n, i);
    if (!seq.valida && !last && seq.fim == n && b >= 0xC2 && b <= 0xF4) {
      // A lead byte whose sequence is valid so far and cut by the block's end: the next
      // block completes it.
      break;
    }
    i = seq.fim;
    if (!seq.valida) {
      // The maximal invalid subpart is replaced as one.
      *w++ = kReplacement;
      continue;
    }
    char32_t cp = seq.cp;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *w++ = static_cast<char16_t>(cp);
    }
  }
  written = static_cast<size_t>(w - out);
  return i;
}

std::u16string Utf8ToText(std::string_view bytes) {
  // Never more code units than bytes.
  std::u16string out(bytes.size(), u'\0');
  size_t written = 0;
  DecodeUtf8(bytes, true, out.data(), written);
  out.resize(written);
  return out;
}

namespace {

// Copies the ASCII units at the start of text[0..n) as bytes, four at a time, stopping at
// the first group holding any other unit; returns how many it copied.
inline size_t AsciiRun(const char16_t* text, size_t n, char* w) {
  size_t done = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kHigh = 0xFF80FF80FF80FF80ULL;
  while (n - done >= 4) {
    uint64_t v;
    std::memcpy(&v, text + done, sizeof v);
    if ((v & kHigh) != 0)
      break;
    w[done] = static_cast<char>(v);
    w[done + 1] = static_cast<char>(v >> 16);
    w[done + 2] = static_cast<char>(v >> 32);
    w[done + 3] = static_cast<char>(v >> 48);
    done += 4;
  }
#else
  (void)text;
  (void)n;
  (void)w;
#endif
  return done;
}

}  // namespace

char* WriteUtf8(std::u16string_view text, char* w) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t run = AsciiRun(text.data() + i, n - i, w);
    w += run;
    i += run;
    if (i == n)
      break;
    const char16_t u = text[i];
    if (u < 0x80) {
      *w++ = static_cast<char>(u);
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      w = PutUtf8(w, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      w = PutUtf8(w, kReplacement);
    } else {
      w = PutUtf8(w, u);
    }
  }
  return w;
}

std::string TextToUtf8(std::u16string_view text) {
  std::string out(text.size() * 3, '\0');
  out.resize(static_cast<size_t>(WriteUtf8(text, out.data()) - out.data()));
  return out;
}

namespace {

size_t Utf8Length(char16_t unit) {
  return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

char16_t Windows1252Unit(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
}

}  // namespace

void DecodeWindows1252(std::string_view bytes, char16_t* out) {
  for (size_t i = 0; i < bytes.size(); ++i)
    out[i] = Windows1252Unit(static_cast<unsigned char>(bytes[i]));
}

size_t Utf8SizeOfWindows1252(std::string_view bytes) {
  size_t size = 0;
  for (const char c : bytes)
    size += Utf8Length(Windows1252Unit(static_cast<unsigned char>(c)));
  return size;
}

void Windows1252ToUtf8InPlace(char* data, size_t n, size_t utf8Size) {
  // From the end backwards: no byte grows shorter, so the writing never overtakes the
  // bytes still to be read.
  size_t w = utf8Size;
  for (size_t i = n; i-- > 0;) {
    char utf8[4];
    const char* fim = PutUtf8(utf8, Windows1252Unit(static_cast<unsigned char>(data[i])));
    const auto len = static_cast<size_t>(fim - utf8);
    w -= len;
    std::memcpy(data + w, utf8, len);
  }
}

std::u16string Windows1252ToText(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  DecodeWindows1252(bytes, out.data());
  return out;
}

unsigned char TextUnitToWindows1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
    return static_cast<unsigned char>(unit);
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == unit)
      return static_cast<unsigned char>(0x80 + i);
  }
  return '?';
}

}  // namespace rolvane
