// Items to one NCM code each: chapter references, ranges and space-separated lists of NCM
// codes become one item per code. Each new item copies its source's CEST and description.
#pragma once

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

}  // namespace rolvane
