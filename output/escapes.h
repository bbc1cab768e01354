// How a text is written inside each form: a CSV field, an SQL literal of each dialect and a
// JSON string. Each is written once, for both sinks (sinks.h).
#pragma once

#include <algorithm>
#include <string_view>

#include "core/scan.h"
#include "core/text_ops.h"
#include "output/forms.h"

namespace rolvane {

// A field that a spreadsheet would take as a formula: one that starts with = + - @, a tab or
// a CR (OWASP's list for CSV injection).
inline bool PareceFormula(TextView text) {
  return !text.empty() && TextView(u"=+-@\t\r").find(text.front()) != TextView::npos;
}

// A CSV field: as it is, or with `aspas` and when it holds ; " CR or LF, between quotation
// marks with every " doubled. With `planilha`, a field that would be a formula gets an
// apostrophe first, which a spreadsheet reads as "text follows".
template <class Saida>
void EscreverCampoCSV(Saida& saida, TextView text, bool aspas, bool planilha = false) {
  const bool formula = planilha && PareceFormula(text);
  if (!aspas || text.find_first_of(u";\"\r\n") == TextView::npos) {
    if (formula)
      saida.Ascii("'");
    saida.Texto(text);
    return;
  }
  saida.Ascii(formula ? "\"'" : "\"");
  // A " is ASCII, so cutting the text behind each one never splits a surrogate pair.
  for (size_t at = FindUnit(text.data(), text.size(), u'"'); at < text.size();
       at = FindUnit(text.data(), text.size(), u'"')) {
    saida.Texto(text.substr(0, at + 1));
    saida.Ascii("\"");
    text.remove_prefix(at + 1);
  }
  saida.Texto(text);
  saida.Ascii("\"");
}

// An SQL string literal of the dialect: every ' doubled (and for MySQL every \ too), between
// single quotation marks, N'...' for SQL Server. Nothing else is touched.
template <class Saida>
void EscreverLiteralSQL(Saida& saida, TextView text, TDialetoSQL dialeto) {
  saida.Ascii(dialeto == TDialetoSQL::SQLServer ? "N'" : "'");
  const char16_t barra = dialeto == TDialetoSQL::MySQL ? u'\\' : u'\'';
  for (size_t at = FindEitherUnit(text.data(), text.size(), u'\'', barra); at < text.size();
       at = FindEitherUnit(text.data(), text.size(), u'\'', barra)) {
    // The character is written with its run and once more on its own.
    saida.Texto(text.substr(0, at + 1));
    saida.Ascii(text[at] == u'\'' ? "'" : "\\");
    text.remove_prefix(at + 1);
  }
  saida.Texto(text);
  saida.Ascii("'");
}

enum class TEstiloJSON {
  // The window's document: " \ / and the control characters escaped, every unit above
  // U+007F as \uXXXX in upper-case hex (so the document is ASCII), and every ",null" inside
  // a string deleted, as the deletion over the whole document leaves it.
  Documento,
  // JSON Lines: only " \ and the control characters escaped (\u00xx in lower case), every
  // other character kept.
  Linhas,
};

// The units a JSON string of `n` units can take at most, quotation marks included.
constexpr size_t EspacoStringJSON(size_t n) {
  return 6 * n + 2;
}

// Deletes the ",null" runs of p[0..n) found left to right, each search resuming behind the
// previous match, so that what a deletion joins is not searched again; returns the new end.
template <typename Unit>
Unit* ApagarVirgulaNull(Unit* p, size_t n) {
  constexpr std::string_view kCommaNull = ",null";
  Unit* w = p;
  const Unit* r = p;
  const Unit* const end = p + n;
  while (r < end) {
    if (*r == ',' && static_cast<size_t>(end - r) >= kCommaNull.size() &&
        std::equal(kCommaNull.begin(), kCommaNull.end(), r)) {
      r += kCommaNull.size();
      continue;
    }
    *w++ = *r++;
  }
  return w;
}

// `text` as a JSON string of the style, written at `w`, which has EspacoStringJSON(size)
// units of room; returns the end of what it wrote. Printable ASCII other than the escaped
// characters is copied as it is, the common case of a code or a description.
template <class Saida>
typename Saida::Unit* EscreverStringJSON(TextView text, typename Saida::Unit* w,
                                         TEstiloJSON estilo) {
  using Unit = typename Saida::Unit;
  const bool documento = estilo == TEstiloJSON::Documento;
  const char* const hex = documento ? "0123456789ABCDEF" : "0123456789abcdef";
  *w++ = '"';
  Unit* const start = w;
  bool comma = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c <= 0x7F && c != u'"' && c != u'\\' && (c != u'/' || !documento)) {
      comma |= c == u',';
      *w++ = static_cast<Unit>(c);
      continue;
    }
    if (c > 0x7F && !documento) {
      // The run of units above ASCII, encoded at once so that a pair stays whole.
      size_t end = i + 1;
      while (end < text.size() && text[end] > 0x7F)
        ++end;
      w = Saida::Copiar(text.substr(i, end - i), w);
      i = end - 1;
      continue;
    }
    *w++ = '\\';
    switch (c) {
      case u'"':
      case u'\\':
      case u'/':
        *w++ = static_cast<Unit>(c);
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
        *w++ = static_cast<Unit>(hex[(c >> 12) & 0xF]);
        *w++ = static_cast<Unit>(hex[(c >> 8) & 0xF]);
        *w++ = static_cast<Unit>(hex[(c >> 4) & 0xF]);
        *w++ = static_cast<Unit>(hex[c & 0xF]);
    }
  }
  if (comma && documento)
    w = ApagarVirgulaNull(start, static_cast<size_t>(w - start));
  *w++ = '"';
  return w;
}

}  // namespace rolvane
