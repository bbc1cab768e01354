// Rows to items: the cells of each cleaned row text give its CEST code, one NCM text per
// paragraph and line break of its NCM cell, and its description; one item per NCM text is
// appended to the list, header rows excepted.
#pragma once

#include "core/bounds.h"
#include "core/item_budget.h"
#include "core/items.h"
#include "core/text_ops.h"

namespace rolvane {

// Works for one reading of a page: what its rows may fill with items is bounded.
class TProcessadorDeLinhas {
 public:
  explicit TProcessadorDeLinhas(TRolvaneItems& itens) : FItens(itens) {}

  // ProcessarLinha on the parts at "|" of every row text but the first, which is row 0 of
  // the page and never read.
  void ProcessarLinhas(const TextList& linhas);
  // ProcessarLinha on the parts at "|" of one row text, found without copying them.
  void ProcessarTextoDaLinha(TextView linha);
  void ProcessarLinha(const TextList& cells);
  // What the rows so far have charged against the bound on their items.
  const TOrcamentoItens& Orcamento() const { return FOrcamento; }

 private:
  // The work on cells 1, 2 and 3 (empty where the row has none).
  void AdicionarItensDaLinha(TextView celulaCEST, TextView celulaNCM, TextView celulaDescricao);

  TRolvaneItems& FItens;
  TOrcamentoItens FOrcamento{kMaxBytesDasLinhas};
};

}  // namespace rolvane
