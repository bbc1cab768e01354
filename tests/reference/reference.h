// The plain forms: each fast path of the reader written once more the way its rule reads,
// step by step, for the tests and the fuzzers to compare with. They all live in namespace
// rolvane::reference and carry the name of the function they must equal. The one plain form
// the program itself falls back on, reference::CleanRow, stays in the reader
// (row_cleaning.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/items.h"
#include "core/text_ops.h"
#include "output/forms.h"
#include "reading/row_cleaning.h"

namespace rolvane::reference {

// ---- Text operations (text_ops.h), one character at a time ----

TextList SplitText(TextView text, TextView delimiters);
Text ReplaceAll(TextView text, TextView pattern, TextView replacement);
int32_t FindFrom(TextView pattern, TextView text, int32_t offset);
Text CopyRange(TextView text, int32_t index, int32_t count);
Text DeleteRange(TextView text, int32_t index, int32_t count);
// The value, or none where ParseInteger raises EConvertError.
std::optional<int32_t> ParseInteger(TextView text);
int CompareOrdinal(TextView a, TextView b);

// ---- The sort (sort.h): the quicksort as written ----

// Recursion into the left part, a loop on the right one, on the item pointers. Returns the
// deepest recursion it reached (1 for the first call, 0 for fewer than two items).
int SortItems(TRolvane** items, int32_t count, TRolvaneItems::Comparison compare);
// The list sorted by SortItems with TLeituraCEST::CompararCEST; its storage is kept.
void SortByCEST(TRolvaneItems& itens);

// ---- The reading of a page (leitura_cest.h), each step over the whole text in turn ----

// Line breaks removed, "</table>" turned into "©", the text split at "©", each chunk's rows
// cut with ExtrairLinhas, and every row but the first parsed: the items TLeituraCEST's
// one sweep appends.
void LerItens(TextView pagina, TRolvaneItems& itens);
// LerItens, both NCM passes and the sort: what TLeituraCEST::LerTexto leaves.
void LerTexto(TextView pagina, TRolvaneItems& itens);

// ---- The NCM passes (ncm_expansion.h), as one-at-a-time list edits ----

// Every removal and insertion where it stands, every text handled with the text operations
// and their 1-based positions.
void ExpandirFaixa(TRolvane& item);
void DesmembrarNCM(TRolvaneItems& itens, TRolvane& item);
void TratarCapitulos(TRolvaneItems& itens);
void SepararPorEspaco(TRolvaneItems& itens);

// ---- The window's result forms (forms.h), each filled in as its template reads ----

// "%s;%s;%s" of CEST, NCM and Descricao.
Text LinhaCSV(const TRolvane& item);
// The INSERT statement, each text quoted by walking it backwards.
Text LinhaSQL(const TRolvane& item);
// The whole document with a null for every empty slot, then every ",null" deleted from it.
Text TextoJSON(const TRolvaneItems& itens);
// The lines EscreverResultado must give.
std::vector<Text> Linhas(const TRolvaneItems& itens, TFormaResultado forma);
// Those lines each encoded with TextToUtf8 and ended by "\n": the bytes EscreverEntradasUtf8
// must give for the reader's items with the default options.
std::string EscreverResultadoUtf8(const TRolvaneItems& itens, TFormaResultado forma);

}  // namespace rolvane::reference
