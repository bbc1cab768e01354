// The JSON form: the item list object with its owns-items flag, its count and one entry per
// storage slot (null for the empty ones), then every ",null" deleted. The document is
// written here rather than by a general JSON library because its escapes (solidus escaped,
// U+007F kept, upper-case hex), its member order and its storage slots are fixed.
#include "formats.h"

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

void AppendItem(Text& out, const TRolvane& item) {
  AppendAscii(out, "{\"cEST\":");
  AppendString(out, item.CEST());
  AppendAscii(out, ",\"nCM\":");
  AppendString(out, item.NCM());
  AppendAscii(out, ",\"descricao\":");
  AppendString(out, item.Descricao());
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

}  // namespace

Text TextoJSON(const TRolvaneItems& itens) {
  Text json;
  AppendAscii(json, "{\"ownsObjects\":");
  AppendAscii(json, itens.OwnsObjects() ? "true" : "false");
  AppendAscii(json, ",\"listHelper\":[");
  json += FormatInteger(itens.Count());
  AppendAscii(json, "],\"items\":");
  const int32_t capacity = itens.Capacity();
  if (capacity == 0) {
    AppendAscii(json, "null");
  } else {
    json += u'[';
    for (int32_t slot = 0; slot < capacity; ++slot) {
      if (slot > 0)
        json += u',';
      if (slot < itens.Count()) {
        AppendItem(json, itens[slot]);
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

}  // namespace rolvane
