/*
 * Builds the result texts of a list of items as CSV lines, SQL statements or one JSON document.
 * Linhas picks the form, and EscreverResultadoUtf8 joins its lines into bytes. The JSON is first
 * written with a null for each unused slot of the list's storage and then stripped of them, so it
 * depends on the capacity as well as on the items.
 */
#include "core/encoding.h"
#include "tests/reference/reference.h"

namespace rolvane::reference {
namespace {

// Widens each byte to one UTF-16 unit, which is right for ASCII only.
void AppendAscii(Text& out, std::string_view ascii) {
  out.append(ascii.begin(), ascii.end());
}

// The SQL quoting: every ' of the text doubled, the quotes around it.
Text AspasSQL(TextView text) {
  // For example, d'água becomes 'd''água'.
  Text quoted = u"'";
  for (const char16_t c : text) {
    if (c == u'\'')
      quoted += u'\'';
    quoted += c;
  }
  quoted += u'\'';
  return quoted;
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
          // The array has no terminating zero, so its size is passed along.
          AppendAscii(out, std::string_view(escape, sizeof escape));
        } else {
          out += c;
        }
    }
  }
  out += u'"';
}

// Deletes every ",null" found left to right, each search resuming behind the previous
// match; what a deletion joins is not searched again.
void DeleteCommaNulls(Text& text) {
  // Text joined by a deletion can spell the pattern again and stays: ",nu,nullll" gives ",null".
  constexpr TextView kCommaNull = u",null";
  Text kept;
  size_t read = 0;
  for (size_t at = text.find(kCommaNull); at != Text::npos; at = text.find(kCommaNull, read)) {
    kept.append(text, read, at - read);
    read = at + kCommaNull.size();
  }
  // The rest behind the last match, or the whole text when there was none.
  kept.append(text, read);
  text = std::move(kept);
}

}  // namespace

// Appended piece by piece: GCC 12 warns wrongly on chains of plain + texts.
Text LinhaCSV(const TRolvane& item) {
  Text line(item.CEST());
  line += u';';
  line += item.NCM();
  line += u';';
  line += item.Descricao();
  return line;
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

Text TextoJSON(const TRolvaneItems& itens) {
  Text json;
  AppendAscii(json, "{\"ownsObjects\":true,\"listHelper\":[");
  json += FormatInteger(itens.Count());
  AppendAscii(json, "],\"items\":");
  // No storage at all gives a plain null, which survives the deletion below because a colon stands
  // before it, not a comma.
  if (itens.Capacity() == 0) {
    AppendAscii(json, "null");
  } else {
    json += u'[';
    // Runs over the capacity, not the count. Two items in four slots end in ",null,null", which is
    // deleted; an empty list with four slots keeps its first null and gives "[null]".
    for (int32_t slot = 0; slot < itens.Capacity(); ++slot) {
      if (slot > 0)
        json += u',';
      if (slot < itens.Count()) {
        const TRolvane& item = itens[slot];
        AppendAscii(json, "{\"cEST\":");
        AppendString(json, item.CEST());
        AppendAscii(json, ",\"nCM\":");
        AppendString(json, item.NCM());
        AppendAscii(json, ",\"descricao\":");
        AppendString(json, item.Descricao());
        json += u'}';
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

std::vector<Text> Linhas(const TRolvaneItems& itens, TFormaResultado forma) {
  std::vector<Text> linhas;
  // JSON is a single line even for an empty list; the other forms give one line per item, so none
  // for an empty list.
  if (forma == TFormaResultado::Json) {
    linhas.push_back(TextoJSON(itens));
    return linhas;
  }
  for (int32_t i = 0; i < itens.Count(); ++i)
    linhas.push_back(forma == TFormaResultado::CSV ? LinhaCSV(itens[i]) : LinhaSQL(itens[i]));
  return linhas;
}

std::string EscreverResultadoUtf8(const TRolvaneItems& itens, TFormaResultado forma) {
  std::string bytes;
  for (const Text& linha : Linhas(itens, forma)) {
    bytes += TextToUtf8(linha);
    // The last line is ended too, and a list without lines gives no bytes.
    bytes += '\n';
  }
  return bytes;
}

}  // namespace rolvane::reference
