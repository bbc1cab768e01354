/*
 * Turns each item's code, NCM and description into UTF-8 in list order, as arrays of three or as
 * lines. Fields are joined as they are, without escaping semicolons.
 */
#include "tests/support/item_texts.h"

namespace rolvane::testing {

ItemTextList TextsOf(const TRolvaneItems& itens) {
  ItemTextList texts;
  for (int32_t i = 0; i < itens.Count(); ++i)
    texts.push_back({U(itens[i].CEST()), U(itens[i].NCM()), U(itens[i].Descricao())});
  return texts;
}

std::vector<std::string> LinesOf(const TRolvaneItems& itens) {
  std::vector<std::string> lines;
  lines.reserve(itens.Count());
  for (int32_t i = 0; i < itens.Count(); ++i)
    lines.push_back(U(itens[i].CEST()) + ";" + U(itens[i].NCM()) + ";" + U(itens[i].Descricao()));
  return lines;
}

}  // namespace rolvane::testing
