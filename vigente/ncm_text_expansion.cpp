#include "vigente/ncm_text_expansion.h"

#include <memory>

#include "reading/ncm_expansion.h"

namespace rolvane {

// The passes see a list holding the one text; CEST and description are left empty, so an
// expansion never copies a row's texts.
TextList TExpansaoNCM::Expandir(TextView ncm) {
  itens_.TakeAll();
  auto item = std::make_unique<TRolvane>();
  item->SetNCM(Text(ncm));
  itens_.Add(std::move(item));
  TratarCapitulos(itens_);
  SepararPorEspaco(itens_);
  TextList codigos;
  codigos.reserve(static_cast<size_t>(itens_.Count()));
  for (int32_t i = 0; i < itens_.Count(); ++i)
    codigos.emplace_back(itens_[i].NCM());
  itens_.TakeAll();
  return codigos;
}

}  // namespace rolvane
