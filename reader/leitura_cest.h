// The reader: downloads the convention's page from URL and turns its CEST tables into
// items, one per NCM code, sorted by CEST code.
#pragma once

#include "bounds.h"
#include "item_budget.h"
#include "rolvane.h"
#include "text_ops.h"

namespace rolvane {

inline constexpr char16_t kEnderecoPadrao[] =
    u"https://www.confaz.fazenda.gov.br/legislacao/convenios/2015/cv146_15";

class TLeituraCEST {
 public:
  TLeituraCEST();           // Create
  virtual ~TLeituraCEST();  // Destroy
  TLeituraCEST(const TLeituraCEST&) = delete;
  TLeituraCEST& operator=(const TLeituraCEST&) = delete;

  const Text& URL() const { return FURL; }
  void SetURL(Text value) { FURL = std::move(value); }
  TRolvaneItems& Itens() const { return *FItens; }

  // Downloads URL and reads it (raises EACBrHTTPError or EConvertError).
  void Ler();
  // Reads a page's text as if it had been downloaded: its line breaks are dropped, it is
  // cut into tables and rows, and the items are appended, normalised and sorted.
  void LerTexto(TextView pagina);

  static int CompararCEST(const TRolvane& Left, const TRolvane& Right);

 protected:
  // Row steps; they work on the running call's Linhas.
  void ExtrairLinhas(TextView chunk);
  void ProcessarLinhas();
  void ProcessarLinha(const TextList& cells);
  void AdicionarItem(Text cest, Text ncm, Text descricao);
  // ProcessarLinha on one row text, and its work on cells 1, 2 and 3 (empty where the row
  // has none).
  void ProcessarTextoDaLinha(TextView linha);
  void AdicionarItensDaLinha(TextView celulaCEST, TextView celulaNCM, TextView celulaDescricao);
  // The page's items, appended to Itens as the rows give them: line breaks dropped, tables
  // and rows cut, rows parsed; neither normalised nor sorted. LerItens does it in one sweep
  // over the page; LerItensPassoAPasso with each step over the whole text in turn, through
  // Linhas. Both give the same items.
  void LerItens(TextView pagina);
  void LerItensPassoAPasso(TextView pagina);

  // NCM normalisation over the whole of Itens.
  void TratarCapitulos();
  void DesmembrarNCM(TRolvane& item);
  void ExpandirFaixa(TRolvane& item);
  void SepararPorEspaco();

  TextList& Linhas() { return *FLinhas; }

 private:
  TRolvaneItems* FItens;
  Text FURL;
  TextList* FLinhas = nullptr;  // only during LerItensPassoAPasso
  // What the rows of one reading may fill with items.
  TOrcamentoItens FOrcamentoLinhas{kMaxBytesDasLinhas};
};

}  // namespace rolvane
