// Text to rows: the page's text is cut into table chunks at every "</table>" and "©", and
// each chunk into rows from "<tr>" to the first "</tr>" after it, the page's line breaks
// taken out first; each row's mark-up is cleaned into its row text (row_cleaning.h).
#pragma once

#include <vector>

#include "core/page_text.h"
#include "core/text_ops.h"
#include "reading/row_parsing.h"

namespace rolvane {

// The whole cut in one sweep over the page, without building the joined text or its
// chunks: every row text but the page's first goes to `linhas` as soon as it is found.
void VarrerPagina(TextView pagina, TProcessadorDeLinhas& linhas);
// Bytes decoded at a time: with the units they give, well inside the processor's second-level
// cache.
inline constexpr size_t kBytesPorBloco = size_t{1} << 15;

// The same sweep over the text of `parte` as it is decoded, block by block, so that the
// page's text is never held whole: a row or a token that a block's end cuts is carried into
// the next. With `primeiraDaPagina` unset, the part's first row is parsed too (it is not the
// page's row 0). Returns whether the part held any row. Smaller blocks let the fuzzer put a
// block's end everywhere on short pages.
bool VarrerBytes(TBytesDoTexto parte, TProcessadorDeLinhas& linhas, bool primeiraDaPagina,
                 size_t bytesPorBloco = kBytesPorBloco);

// Up to `partes` parts of the page's bytes, in order, cut right behind a "</table>" as the
// page spells it (no line break inside): there a chunk ends whatever came before, so no row
// and no token runs across a cut, and the parts swept one after the other, each from a fresh
// start, give the rows the whole page gives. The cut falls behind an ASCII byte, which
// decodes alone in either encoding, so the parts' texts joined are the page's. Fewer parts
// where the page has fewer tables.
std::vector<TBytesDoTexto> PartesDosBytes(TBytesDoTexto pagina, size_t partes);

// The cut of one chunk whose line breaks are already gone, as a step of its own and with
// the replacements as written (reference::CleanRow): appends the chunk's row texts. The
// step-by-step reading the tests compare the sweep with is built on it.
void ExtrairLinhas(TextView chunk, TextList& linhas);

}  // namespace rolvane
