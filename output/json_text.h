// The window's JSON document written from any list of entries (the command line's --digits
// and other readings); TextoJSON is the same document of the reader's list.
#pragma once

#include "core/entries.h"
#include "core/items.h"
#include "core/text_ops.h"

namespace rolvane {

class BlocoUtf8;

// The bytes of TextoJSON(itens), ASCII, written straight into `bloco` in one pass over the
// items without the document's text: each string is escaped into the block and its own
// ",null" runs deleted there, which are all the document has inside strings, since no
// match can run across a string's quotes.
void EscreverJSONUtf8(const TRolvaneItems& itens, BlocoUtf8& bloco);

// With `digitos`, the codes as SemPontos gives them.
Text TextoJSONDeEntradas(const TEntradas& entradas, bool digitos);

}  // namespace rolvane
