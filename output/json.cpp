// The JSON form: the item list object with its owns-items flag, its count and one entry per
// storage slot (null for the empty ones), then every ",null" deleted. The document is
// written here rather than by a general JSON library because its escapes (solidus escaped,
// U+007F kept, upper-case hex), its member order and its storage slots are fixed.
#include "output/formats.h"
#include "output/json_text.h"
#include "output/text_forms.h"
#include "output/utf8_block.h"

namespace rolvane {
namespace {

void AppendAscii(Text& out, std::string_view ascii) {
  out.append(ascii.begin(), ascii.end());
}

void AppendString(Text& out, TextView text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += u'"';
  for (const char16_t c : text) {
    switch (c) {
      case u'"':
        AppendAscii(out, "\\\"");
        break;
      case u'\\':
        AppendAscii(out, "\\\\");
        break;
      case u'/':
        AppendAscii(out, "\\/");
        break;
      case u'\b':
        AppendAscii(out, "\\b");
        break;
      case u'\t':
        AppendAscii(out, "\\t");
        break;
      case u'\n':
        AppendAscii(out, "\\n");
        break;
      case u'\f':
        AppendAscii(out, "\\f");
        break;
      case u'\r':
        AppendAscii(out, "\\r");
        break;
      default:
        if (c < 0x20 || c > 0x7F) {
          const char escape[] = {
              '\\',         'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
              kHex[c & 0xF]};
          AppendAscii(out, std::string_view(escape, sizeof escape));
        } else {
          out += c;
        }
    }
  }
  out += u'"';
}

void AppendItem(Text& out, TextView cest, TextView ncm, TextView descricao) {
  AppendAscii(out, "{\"cEST\":");
  AppendString(out, cest);
  AppendAscii(out, ",\"nCM\":");
  AppendString(out, ncm);
  AppendAscii(out, ",\"descricao\":");
  AppendString(out, descricao);
  out += u'}';
}

// Deletes every ",null" found left to right, each search resuming behind the previous
// match; what a deletion joins is not searched again.
void DeleteCommaNulls(Text& text) {
  constexpr TextView kCommaNull = u",null";
  size_t write = 0;
  size_t read = 0;
  while (read < text.size()) {
    if (text[read] == u',' && TextView(text).substr(read, kCommaNull.size()) == kCommaNull) {
      read += kCommaNull.size();
      continue;
    }
    text[write++] = text[read++];
  }
  text.resize(write);
}

// The document of a list of `count` items in `capacity` slots; item(i, out) appends the
// object of item i.
template <typename AppendItemAt>
Text Documento(bool ownsObjects, int32_t count, int32_t capacity, const AppendItemAt& item) {
  Text json;
  AppendAscii(json, "{\"ownsObjects\":");
  AppendAscii(json, ownsObjects ? "true" : "false");
  AppendAscii(json, ",\"listHelper\":[");
  json += FormatInteger(count);
  AppendAscii(json, "],\"items\":");
  if (capacity == 0) {
    AppendAscii(json, "null");
  } else {
    json += u'[';
    for (int32_t slot = 0; slot < capacity; ++slot) {
      if (slot > 0)
        json += u',';
      if (slot < count) {
        item(slot, json);
      } else {
        AppendAscii(json, "null");
      }
    }
    json += u']';
  }
  json += u'}';
  DeleteCommaNulls(json);
  return json;
}

}  // namespace

namespace {

// Deletes the ",null" runs of p[0..n) as DeleteCommaNulls does; returns the new end.
char* DeleteCommaNullBytes(char* p, size_t n) {
  constexpr std::string_view kCommaNull = ",null";
  char* w = p;
  const char* r = p;
  const char* const end = p + n;
  while (r < end) {
    if (*r == ',' && static_cast<size_t>(end - r) >= kCommaNull.size() &&
        std::string_view(r, kCommaNull.size()) == kCommaNull) {
      r += kCommaNull.size();
      continue;
    }
    *w++ = *r++;
  }
  return w;
}

// AppendString's escapes as bytes: at most six per unit. Printable ASCII other than the
// three escaped characters is copied as it is, the common case of a code or a description.
char* WriteJsonString(TextView text, char* w) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *w++ = '"';
  char* const start = w;
  bool comma = false;
  for (const char16_t c : text) {
    if (c >= 0x20 && c <= 0x7F && c != u'"' && c != u'\\' && c != u'/') {
      comma |= c == u',';
      *w++ = static_cast<char>(c);
      continue;
    }
    *w++ = '\\';
    switch (c) {
      case u'"':
      case u'\\':
      case u'/':
        *w++ = static_cast<char>(c);
        break;
      case u'\b':
        *w++ = 'b';
        break;
      case u'\t':
        *w++ = 't';
        break;
      case u'\n':
        *w++ = 'n';
        break;
      case u'\f':
        *w++ = 'f';
        break;
      case u'\r':
        *w++ = 'r';
        break;
      default:
        *w++ = 'u';
        *w++ = kHex[(c >> 12) & 0xF];
        *w++ = kHex[(c >> 8) & 0xF];
        *w++ = kHex[(c >> 4) & 0xF];
        *w++ = kHex[c & 0xF];
    }
  }
  if (comma)
    w = DeleteCommaNullBytes(start, static_cast<size_t>(w - start));
  *w++ = '"';
  return w;
}

}  // namespace

void EscreverJSONUtf8(const TRolvaneItems& itens, BlocoUtf8& bloco) {
  const int32_t count = itens.Count();
  const int32_t capacity = itens.Capacity();
  Text head = u"{\"ownsObjects\":true,\"listHelper\":[";
  head += FormatInteger(count);
  head += u"],\"items\":";
  bloco.Field(head, false);
  if (capacity == 0) {
    bloco.Ascii("null}");
  } else {
    bloco.Ascii("[");
    for (int32_t i = 0; i < count; ++i) {
      const TRolvane& item = itens[i];
      const TextView cest = item.CEST();
      const TextView ncm = item.NCM();
      const TextView descricao = item.Descricao();
      char* w = bloco.Reserve(6 * (cest.size() + ncm.size() + descricao.size()) + 48);
      if (i > 0)
        *w++ = ',';
      constexpr std::string_view kCEST = "{\"cEST\":";
      constexpr std::string_view kNCM = ",\"nCM\":";
      constexpr std::string_view kDescricao = ",\"descricao\":";
      w = std::copy(kCEST.begin(), kCEST.end(), w);
      w = WriteJsonString(cest, w);
      w = std::copy(kNCM.begin(), kNCM.end(), w);
      w = WriteJsonString(ncm, w);
      w = std::copy(kDescricao.begin(), kDescricao.end(), w);
      w = WriteJsonString(descricao, w);
      *w++ = '}';
      bloco.Written(w);
      bloco.FlushIfFull();
    }
    // Every empty slot's ",null" goes, but the first slot's null has no comma before it.
    if (count == 0)
      bloco.Ascii("null");
    bloco.Ascii("]}");
  }
  bloco.EndLine();
}

Text TextoJSON(const TRolvaneItems& itens) {
  return Documento(itens.OwnsObjects(), itens.Count(), itens.Capacity(), [&](int32_t i, Text& out) {
    const TRolvane& item = itens[i];
    AppendItem(out, item.CEST(), item.NCM(), item.Descricao());
  });
}

Text TextoJSONDeEntradas(const TEntradas& entradas, bool digitos) {
  const auto count = static_cast<int32_t>(entradas.Count());
  // A list that is not the reader's has exactly as many slots as entries.
  const int32_t capacity = entradas.Itens() ? entradas.Itens()->Capacity() : count;
  return Documento(true, count, capacity, [&](int32_t i, Text& out) {
    const TEntradaRef e = entradas.At(static_cast<size_t>(i));
    Text cest;
    Text ncm;
    AppendItem(out, digitos ? SemPontos(e.CEST, cest) : e.CEST,
               digitos ? SemPontos(e.NCM, ncm) : e.NCM, e.Descricao);
  });
}

}  // namespace rolvane
