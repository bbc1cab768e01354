#include "formats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace rolvane {

Text LinhaCSV(const TRolvane& item) {
  Text line;
  line.reserve(item.CEST().size() + item.NCM().size() + item.Descricao().size() + 2);
  line += item.CEST();
  line += u';';
  line += item.NCM();
  line += u';';
  line += item.Descricao();
  return line;
}

Text AspasSQL(TextView text) {
  Text quoted;
  quoted.reserve(text.size() + 2);
  quoted += u'\'';
  for (char16_t c : text) {
    if (c == u'\'')
      quoted += u'\'';
    quoted += c;
  }
  quoted += u'\'';
  return quoted;
}

Text LinhaSQL(const TRolvane& item) {
  Text line = u"INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES (";
  line += AspasSQL(item.CEST());
  line += u", ";
  line += AspasSQL(item.NCM());
  line += u", ";
  line += AspasSQL(item.Descricao());
  line += u");";
  return line;
}

void EscreverResultado(const TRolvaneItems& itens, TFormaResultado forma,
                       const std::function<void(const Text&)>& addLine) {
  switch (forma) {
    case TFormaResultado::CSV: {
      const int32_t count = itens.Count();
      for (int32_t i = 0; i < count; ++i)
        addLine(LinhaCSV(itens[i]));
      break;
    }
    case TFormaResultado::Json:
      addLine(TextoJSON(itens));
      break;
    case TFormaResultado::InsertInto: {
      const int32_t count = itens.Count();
      for (int32_t i = 0; i < count; ++i)
        addLine(LinhaSQL(itens[i]));
      break;
    }
  }
}

namespace {

// Copies the ASCII units at the start of `text` as bytes, four at a time, stopping at the
// first group holding any other unit (or a ' when `quote`); returns how many it copied and
// moves `w` past them.
inline size_t AsciiRun(const char16_t* text, size_t n, bool quote, char*& w) {
  size_t done = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kHigh = 0xFF80FF80FF80FF80ULL;
  constexpr uint64_t kOnes = 0x0001000100010001ULL;
  constexpr uint64_t kSigns = 0x8000800080008000ULL;
  constexpr uint64_t kQuotes = 0x0027002700270027ULL;
  while (n - done >= 4) {
    uint64_t v;
    std::memcpy(&v, text + done, sizeof v);
    if ((v & kHigh) != 0)
      break;
    if (quote) {
      const uint64_t x = v ^ kQuotes;  // a lane of zero where a ' stands
      if (((x - kOnes) & ~x & kSigns) != 0)
        break;
    }
    w[0] = static_cast<char>(v);
    w[1] = static_cast<char>(v >> 16);
    w[2] = static_cast<char>(v >> 32);
    w[3] = static_cast<char>(v >> 48);
    w += 4;
    done += 4;
  }
#else
  (void)text;
  (void)n;
  (void)quote;
  (void)w;
#endif
  return done;
}

// One block of output bytes. The fields of a line are encoded one by one: the separators and
// quotes between them are ASCII, so no surrogate pair spans two fields and the bytes are
// those of the whole line encoded at once.
class BlocoUtf8 {
 public:
  static constexpr size_t kBloco = size_t{64} << 10;

  explicit BlocoUtf8(const std::function<void(std::string_view)>& addBytes)
      : addBytes_(addBytes), buffer_(kBloco + 4096, '\0') {}

  void Ascii(std::string_view text) {
    char* w = Room(text.size());
    for (char c : text)
      *w++ = c;
    used_ = static_cast<size_t>(w - buffer_.data());
  }

  // With `quote`, every ' is written twice, as AspasSQL does.
  void Field(TextView text, bool quote) {
    // Never more than three bytes per unit, six for a doubled quote.
    char* w = Room(text.size() * (quote ? 6 : 3));
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
      // Runs of ASCII (without ' when quoting) go four units at a time.
      i += AsciiRun(text.data() + i, n - i, quote, w);
      if (i == n)
        break;
      const char16_t u = text[i];
      if (u < 0x80) {
        if (quote && u == u'\'')
          *w++ = '\'';
        *w++ = static_cast<char>(u);
      } else if (u < 0x800) {
        *w++ = static_cast<char>(0xC0 | (u >> 6));
        *w++ = static_cast<char>(0x80 | (u & 0x3F));
      } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
                 text[i + 1] <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        ++i;
      } else {
        // A lone surrogate becomes U+FFFD.
        const char32_t cp = (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u};
        *w++ = static_cast<char>(0xE0 | (cp >> 12));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    used_ = static_cast<size_t>(w - buffer_.data());
  }

  void EndLine() {
    Ascii("\n");
    FlushIfFull();
  }

  void FlushIfFull() {
    if (used_ >= kBloco)
      Flush();
  }

  void Flush() {
    if (used_ > 0)
      addBytes_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  char* Room(size_t n) {
    if (buffer_.size() - used_ < n) {
      Flush();
      if (buffer_.size() < n)
        buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }

  const std::function<void(std::string_view)>& addBytes_;
  std::string buffer_;
  size_t used_ = 0;
};

// After the sort the items lie in no order in memory: fetching the texts of the items a few
// lines ahead hides most of the wait for them.
inline void Adiante(const TRolvaneItems& itens, int32_t i, int32_t count) {
  constexpr int32_t kAdiante = 6;
  if (i + 2 * kAdiante < count)
    __builtin_prefetch(&itens[i + 2 * kAdiante]);
  if (i + kAdiante < count) {
    const TRolvane& item = itens[i + kAdiante];
    __builtin_prefetch(item.CEST().data());
    __builtin_prefetch(item.NCM().data());
    __builtin_prefetch(item.Descricao().data());
    __builtin_prefetch(item.Descricao().data() + 32);
  }
}

}  // namespace

void EscreverResultadoUtf8(const TRolvaneItems& itens, TFormaResultado forma,
                           const std::function<void(std::string_view)>& addBytes) {
  BlocoUtf8 bloco(addBytes);
  const int32_t count = itens.Count();
  switch (forma) {
    case TFormaResultado::CSV:
      for (int32_t i = 0; i < count; ++i) {
        Adiante(itens, i, count);
        const TRolvane& item = itens[i];
        bloco.Field(item.CEST(), false);
        bloco.Ascii(";");
        bloco.Field(item.NCM(), false);
        bloco.Ascii(";");
        bloco.Field(item.Descricao(), false);
        bloco.EndLine();
      }
      break;
    case TFormaResultado::Json: {
      // The one long line goes through the block in slices, never split inside a pair.
      const Text json = TextoJSON(itens);
      const TextView rest = json;
      constexpr size_t kFatia = size_t{16} << 10;
      size_t at = 0;
      while (at < rest.size()) {
        size_t end = std::min(at + kFatia, rest.size());
        if (end < rest.size() && rest[end - 1] >= 0xD800 && rest[end - 1] <= 0xDBFF)
          ++end;
        bloco.Field(rest.substr(at, end - at), false);
        bloco.FlushIfFull();
        at = end;
      }
      bloco.EndLine();
      break;
    }
    case TFormaResultado::InsertInto:
      for (int32_t i = 0; i < count; ++i) {
        Adiante(itens, i, count);
        const TRolvane& item = itens[i];
        bloco.Ascii("INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('");
        bloco.Field(item.CEST(), true);
        bloco.Ascii("', '");
        bloco.Field(item.NCM(), true);
        bloco.Ascii("', '");
        bloco.Field(item.Descricao(), true);
        bloco.Ascii("');");
        bloco.EndLine();
      }
      break;
  }
  bloco.Flush();
}

}  // namespace rolvane
