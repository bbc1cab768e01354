#include "leitura_cest.h"

#include "http.h"

namespace rolvane {

TLeituraCEST::TLeituraCEST() : FItens(new TRolvaneItems), FURL(kEnderecoPadrao) {}

TLeituraCEST::~TLeituraCEST() {
  TRolvaneItems* itens = FItens;
  FItens = nullptr;
  delete itens;
}

void TLeituraCEST::Ler() {
  TACBrHTTP http;
  http.HTTPGet(FURL);
  // The response's lines hold no line break; joining them is all the CR LF join does once
  // the line breaks are removed again.
  size_t total = 0;
  for (const Text& linha : http.RespHTTP()) total += linha.size();
  Text pagina;
  pagina.reserve(total);
  for (const Text& linha : http.RespHTTP()) pagina += linha;
  LerTexto(pagina);
}

namespace {

constexpr TextView kFimTabela = u"</table>";
constexpr char16_t kMarcaTabela = u'\u00A9';

// Calls f on each table chunk: the page cut at every "©" and every "</table>", which is
// what replacing "</table>" with "©" and splitting at "©" gives, without the copies.
template <typename F>
void ForEachChunk(TextView texto, F&& f) {
  if (texto.empty()) return;
  size_t start = 0;
  size_t i = 0;
  while (i < texto.size()) {
    const char16_t c = texto[i];
    if (c == kMarcaTabela) {
      f(texto.substr(start, i - start));
      start = i + 1;
    } else if (c == u'<' && texto.substr(i, kFimTabela.size()) == kFimTabela) {
      f(texto.substr(start, i - start));
      start = i + kFimTabela.size();
      i = start;
      continue;
    }
    ++i;
  }
  f(texto.substr(start));
}

Text WithoutLineBreaks(TextView texto) {
  Text out;
  out.reserve(texto.size());
  for (char16_t c : texto) {
    if (c != u'\r' && c != u'\n') out += c;
  }
  return out;
}

}  // namespace

void TLeituraCEST::LerTexto(TextView pagina) {
  TextList linhas;
  struct Restore {
    TextList*& slot;
    ~Restore() { slot = nullptr; }
  } restore{FLinhas};
  FLinhas = &linhas;

  {
    const Text texto = WithoutLineBreaks(pagina);
    ForEachChunk(texto, [this](TextView chunk) { ExtrairLinhas(chunk); });
  }
  ProcessarLinhas();
  TratarCapitulos();
  SepararPorEspaco();
  FItens->Sort(&TLeituraCEST::CompararCEST);
}

int TLeituraCEST::CompararCEST(const TRolvane& Left, const TRolvane& Right) {
  return CompareOrdinal(Left.CEST(), Right.CEST());
}

}  // namespace rolvane
