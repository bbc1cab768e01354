#include "leitura_cest.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "http.h"
#include "ncm_expansion.h"
#include "page_sweep.h"
#include "row_parsing.h"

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

Text BaixarPagina(const Text& url) {
  TACBrHTTP http;
  http.HTTPGet(url);
  // The lines each followed by CR LF, with every CR and LF then removed, are the lines
  // joined; LerTexto removes any line break a line itself still holds.
  size_t total = 0;
  for (const Text& linha : http.RespHTTP())
    total += linha.size();
  Text pagina;
  pagina.reserve(total);
  for (const Text& linha : http.RespHTTP())
    pagina += linha;
  return pagina;
}

void TLeituraCEST::Ler() {
  LerTexto(BaixarPagina(FURL));
}

void TLeituraCEST::LerItens(TextView pagina) {
  TProcessadorDeLinhas linhas(*FItens);
  VarrerPagina(pagina, linhas);
}

void TLeituraCEST::TratarCapitulos() {
  rolvane::TratarCapitulos(*FItens);
}

void TLeituraCEST::DesmembrarNCM(TRolvane& item) {
  rolvane::DesmembrarNCM(*FItens, item);
}

void TLeituraCEST::ExpandirFaixa(TRolvane& item) {
  rolvane::ExpandirFaixa(item);
}

void TLeituraCEST::SepararPorEspaco() {
  rolvane::SepararPorEspaco(*FItens);
}

void TLeituraCEST::LerTexto(TextView pagina) {
  LerItens(pagina);
  TratarCapitulos();
  SepararPorEspaco();
  FItens->SortByCEST();
}

int TLeituraCEST::CompararCEST(const TRolvane& Left, const TRolvane& Right) {
  // Only the sign is asked for; SortItemsByCEST gives the order a sort with it gives.
  return CompareOrdinal(Left.CEST(), Right.CEST());
}

}  // namespace rolvane
