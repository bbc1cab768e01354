#include "leitura_cest.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "http.h"
#include "row_cleaning.h"
#include "scan.h"

namespace rolvane {

TLeituraCEST::TLeituraCEST() : FItens(new TRolvaneItems), FURL(kEnderecoPadrao) {}

TLeituraCEST::~TLeituraCEST() {
  TRolvaneItems* itens = FItens;
  FItens = nullptr;
  // The sort leaves the items in no relation to where they lie in memory; freeing them in
  // address order walks the heap forwards instead of jumping across it for every item.
  // Without memory for that order the list frees them itself.
  try {
    std::vector<std::unique_ptr<TRolvane>> items = itens->TakeAll();
    std::sort(items.begin(), items.end(), std::less<>());
  } catch (const std::bad_alloc&) {
  }
  delete itens;
}

void TLeituraCEST::Ler() {
  TACBrHTTP http;
  http.HTTPGet(FURL);
  // The lines each followed by CR LF, with every CR and LF then removed, are the lines
  // joined; LerTexto removes any line break a line itself still holds.
  size_t total = 0;
  for (const Text& linha : http.RespHTTP())
    total += linha.size();
  Text pagina;
  pagina.reserve(total);
  for (const Text& linha : http.RespHTTP())
    pagina += linha;
  LerTexto(pagina);
}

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
      return p + __builtin_ctz(bits);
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
void TLeituraCEST::LerItens(TextView pagina) {
  const char16_t* p = pagina.data();
  const char16_t* const end = p + pagina.size();
  const char16_t* rowStart = nullptr;  // the open row's "<tr>", if any
  size_t rowCount = 0;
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
          linha = CleanRowStepwise(raw);
        ProcessarTextoDaLinha(linha);
      }
      rowStart = nullptr;
      p = after;
    } else {
      ++p;
    }
  }
}

void TLeituraCEST::LerItensPassoAPasso(TextView pagina) {
  TextList linhas;
  struct Restore {
    TextList*& slot;
    ~Restore() { slot = nullptr; }
  } restore{FLinhas};
  FLinhas = &linhas;

  Text texto = ReplaceAll(ReplaceAll(pagina, u"\r", u""), u"\n", u"");
  texto = ReplaceAll(texto, kFimTabela, u"\u00A9");
  for (const Text& chunk : SplitText(texto, u"\u00A9"))
    ExtrairLinhas(chunk);
  ProcessarLinhas();
}

void TLeituraCEST::LerTexto(TextView pagina) {
  FOrcamentoLinhas.Zerar();
  LerItens(pagina);
  TratarCapitulos();
  SepararPorEspaco();
  FItens->SortByCEST();
}

int TLeituraCEST::CompararCEST(const TRolvane& Left, const TRolvane& Right) {
  // CompareOrdinal, written out here because the sort spends most of its time in it.
  const Text& a = Left.CEST();
  const Text& b = Right.CEST();
  const size_t n = std::min(a.size(), b.size());
  const char16_t* pa = a.data();
  const char16_t* pb = b.data();
  for (size_t i = 0; i < n; ++i) {
    if (pa[i] != pb[i])
      return pa[i] < pb[i] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace rolvane
