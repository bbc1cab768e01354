#include "vigente/expansao_ncm.h"

#include <memory>

namespace rolvane {

// The passes see a list holding the one text; CEST and description are left empty, so an
// expansion never copies a row's texts.
TextList TExpansaoNCM::Expandir(TextView ncm) {
  TRolvaneItems& itens = Itens();
  itens.TakeAll();
  auto item = std::make_unique<TRolvane>();
  item->SetNCM(Text(ncm));
  itens.Add(std::move(item));
  TratarCapitulos();
  SepararPorEspaco();
  TextList codigos;
  codigos.reserve(static_cast<size_t>(itens.Count()));
  for (int32_t i = 0; i < itens.Count(); ++i)
    codigos.emplace_back(itens[i].NCM());
  itens.TakeAll();
  return codigos;
}

}  // namespace rolvane
