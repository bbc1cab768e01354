#include "reading/page_sweep.h"

#include <algorithm>
#include <bit>

#include "core/scan.h"
#include "reading/row_cleaning.h"

namespace rolvane {
namespace {

constexpr TextView kFimTabela = u"</table>";
constexpr TextView kInicioLinha = u"<tr>";
constexpr TextView kFimLinha = u"</tr>";
constexpr char16_t kMarcaTabela = u'\u00A9';  // "©"

inline bool IsLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}

// Whether `token` stands at p once every CR and LF is taken out (p[0] is token[0]); sets
// `after` behind its last character.
bool TokenAt(const char16_t* p, const char16_t* end, TextView token, const char16_t*& after) {
  ++p;
  for (size_t k = 1; k < token.size(); ++k) {
    while (p < end && IsLineBreak(*p))
      ++p;
    if (p == end || *p != token[k])
      return false;
    ++p;
  }
  after = p;
  return true;
}

// The next place at or after p where a token of the sweep may stand: "©", or a "<" that
// can begin "</table>" (an "a" three places on) or, outside a row "<tr>" (an "r" two on),
// inside one "</tr>" (an "r" three on), or any "<" with a line break among the next four
// characters, which may sit inside a token. Every other "<" is skipped eight at a time.
const char16_t* NextCandidate(const char16_t* p, const char16_t* end, bool inRow) {
  const size_t rAt = inRow ? 3 : 2;
  while (end - p >= 8 + 4) {
    const unsigned bits = TagCandidates8(p, rAt, kMarcaTabela, u'a', u'r');
    if (bits != 0)
      return p + std::countr_zero(bits);
    p += 8;
  }
  return p + FindEitherUnit(p, static_cast<size_t>(end - p), u'<', kMarcaTabela);
}

void AppendWithoutLineBreaks(const char16_t* p, const char16_t* end, Text& out) {
  while (p < end) {
    const size_t n = FindEitherUnit(p, static_cast<size_t>(end - p), u'\r', u'\n');
    out.append(p, n);
    p += n + 1;
  }
}

}  // namespace

// The page is read as the text it gives once every CR and LF is removed, "</table>" turned
// into "©" and the whole cut at "©" into chunks, without building any of those texts: the
// chunk ends are the "©" and "</table>" met on the way, and each row, from its "<tr>" to the
// first "</tr>" after it in the same chunk, is copied without its line breaks, cleaned and
// parsed at once. "<tr>", "</tr>" and "</table>" cannot overlap one another and hold no
// "©", so meeting them from left to right finds what the separate searches find. Row 0 of
// the page is never parsed, as ProcessarLinhas leaves it.
void VarrerPagina(TextView pagina, TProcessadorDeLinhas& linhas) {
  VarrerParte(pagina, linhas, true);
}

bool VarrerParte(TextView pagina, TProcessadorDeLinhas& linhas, bool primeiraDaPagina) {
  const char16_t* p = pagina.data();
  const char16_t* const end = p + pagina.size();
  const char16_t* rowStart = nullptr;  // the open row's "<tr>", if any
  size_t rowCount = primeiraDaPagina ? 0 : 1;
  const size_t rowsBefore = rowCount;
  Text raw;
  Text linha;
  while (p < end) {
    p = NextCandidate(p, end, rowStart != nullptr);
    if (p == end)
      break;
    const char16_t* after = nullptr;
    if (*p == kMarcaTabela || TokenAt(p, end, kFimTabela, after)) {
      // The chunk ends; a row still open in it is dropped.
      p = *p == kMarcaTabela ? p + 1 : after;
      rowStart = nullptr;
    } else if (rowStart == nullptr && TokenAt(p, end, kInicioLinha, after)) {
      rowStart = p;
      p = after;
    } else if (rowStart != nullptr && TokenAt(p, end, kFimLinha, after)) {
      if (rowCount++ > 0) {
        raw.clear();
        AppendWithoutLineBreaks(rowStart, after, raw);
        if (!CleanRowSinglePass(raw, linha))
          linha = reference::CleanRow(raw);
        linhas.ProcessarTextoDaLinha(linha);
      }
      rowStart = nullptr;
      p = after;
    } else {
      ++p;
    }
  }
  return rowCount > rowsBefore;
}

std::vector<TextView> PartesDaPagina(TextView pagina, size_t partes) {
  std::vector<TextView> cut;
  size_t start = 0;
  for (size_t k = 1; k < partes && start < pagina.size(); ++k) {
    const size_t target = std::max(start, pagina.size() / partes * k);
    const size_t fim = FindText(pagina, kFimTabela, target);
    if (fim == TextView::npos)
      break;
    const size_t end = fim + kFimTabela.size();
    cut.push_back(pagina.substr(start, end - start));
    start = end;
  }
  cut.push_back(pagina.substr(start));
  return cut;
}

void ExtrairLinhas(TextView chunk, TextList& linhas) {
  size_t o = 0;
  for (;;) {
    const size_t s = FindText(chunk, kInicioLinha, o);
    if (s == TextView::npos)
      break;
    const size_t e = FindText(chunk, kFimLinha, s);
    // A "<tr>" never closed in this chunk ends the chunk's scan and adds nothing.
    if (e == TextView::npos)
      break;
    o = e;
    linhas.push_back(reference::CleanRow(chunk.substr(s, e - s + kFimLinha.size())));
  }
}

}  // namespace rolvane
