// Items to one NCM code each: chapter references, ranges and space-separated lists of NCM
// codes become one item per code. Each new item copies its source's CEST and description.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bounds.h"
#include "core/items.h"

namespace rolvane {

// Rewrites every chapter reference into a list or range and replaces each one that names
// several codes by one item per code, appended at the end of the list. Raises
// EConvertError for a range end that is no number, EFaixaNCMError past the bounds.
void TratarCapitulos(TRolvaneItems& itens);
// Appends one item per "|"-separated part of the item's NCM, its first range expanded.
void DesmembrarNCM(TRolvaneItems& itens, TRolvane& item);
// Cuts the first range ("+" between two numbers) out of the NCM and appends its values.
void ExpandirFaixa(TRolvane& item);
// Splits every NCM that holds spaces into one item per piece, right behind its item.
void SepararPorEspaco(TRolvaneItems& itens);

// Both passes over the items of one part of a page, for a reading by parts whose lists are
// joined afterwards. Over the parts' items joined in page order, TratarCapitulos keeps the
// items it does not expand in their order and appends the groups of the last part's items
// first; SepararPorEspaco then splits each item where it stands. So the whole list after
// both passes is every part's `mantidos` in page order, then every part's `grupos` from the
// last part to the first, provided no part fails and the parts' charges together stay
// within the passes' bounds; otherwise the whole list must go through the passes as one.
struct TPassesDaParte {
  std::vector<std::unique_ptr<TRolvane>> mantidos;  // items not expanded, split
  std::vector<std::unique_ptr<TRolvane>> grupos;    // chapter groups, split
  // The change in count TratarCapitulos makes here, and the highest it reaches on the way.
  int64_t saldo = 0;
  int64_t pico = 0;
  // What each pass charged against its bound.
  int64_t usadosCapitulos = 0;
  int64_t usadosEspacos = 0;
};
// Takes the part's items out of `parte`, whose arena holds the new items' texts. Raises what
// the passes raise.
TPassesDaParte PassesDaParte(TRolvaneItems& parte);
// Whether charges of this size pass each pass's bound.
bool DentroDosLimitesDasPassagens(int64_t usadosCapitulos, int64_t usadosEspacos);

}  // namespace rolvane
