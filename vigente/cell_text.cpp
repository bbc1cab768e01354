/*
 * Folds white space in cell text and tests what form a text has. Folding is done in place, and
 * DobrarEspacos runs it on a copy. The tests take the text as given, without trimming, so leading
 * white space makes them fail.
 */
#include "vigente/cell_text.h"

#include "core/ascii.h"

namespace rolvane {

bool IsEspaco(char16_t c) {
  if (c <= 0x20 || c == 0x7F || c == 0x85 || c == 0xA0)
    return true;
  if (c < 0x1680)
    return false;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

void DobrarNoLugar(Text& text) {
  // The folded text is never longer than the text: it is written over it as it is read.
  size_t fim = 0;
  bool espaco = false;
  for (const char16_t c : text) {
    if (IsEspaco(c)) {
      // A run is only remembered here, and not while nothing has been written; its one space is
      // written when a further character follows. Leading and trailing blanks thus vanish: " a  b
      // " becomes "a b".
      espaco = fim != 0;
      continue;
    }
    if (espaco)
      text[fim++] = u' ';
    espaco = false;
    text[fim++] = c;
  }
  text.resize(fim);
}

Text DobrarEspacos(TextView text) {
  Text out(text);
  DobrarNoLugar(out);
  return out;
}

Text TextoDobrado(TextView text) {
  return AsciiLower(RemoveAccents(text));
}

bool PareceCEST(TextView text) {
  constexpr TextView kForma = u"00.000.00";
  if (text.size() != kForma.size())
    return false;
  for (size_t i = 0; i < kForma.size(); ++i) {
    if (kForma[i] == u'.' ? text[i] != u'.' : !IsAsciiDigit(text[i]))
      return false;
  }
  return true;
}

bool EhRevogado(TextView text) {
  constexpr TextView kRevogad = u"revogad";
  if (text.size() < kRevogad.size())
    return false;
  for (size_t i = 0; i < kRevogad.size(); ++i) {
    if (LowerAscii(text[i]) != kRevogad[i])
      return false;
  }
  return true;
}

bool PareceCodigoNCM(TextView text) {
  bool digito = false;
  for (char16_t c : text) {
    if (IsAsciiDigit(c)) {
      digito = true;
    } else if (c != u'.') {
      return false;
    }
  }
  // Empty text, or full stops alone, gives false.
  return digito;
}

}  // namespace rolvane
