// The window's JSON document written from any list of entries (the command line's --digits
// and other readings); TextoJSON is the same document of the reader's list.
#pragma once

#include "entries.h"
#include "text_ops.h"

namespace rolvane {

// With `digitos`, the codes as SemPontos gives them.
Text TextoJSONDeEntradas(const TEntradas& entradas, bool digitos);

}  // namespace rolvane
