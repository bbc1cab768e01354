// The last step of a run, once the entries are read: the table with what changed since the
// one it replaces, or the answer of --ncm.
#pragma once

#include <iosfwd>
#include <memory>

#include "cli/options.h"
#include "core/entries.h"
#include "output/destino.h"
#include "output/saida.h"

namespace rolvane::cli {

// Writes the entries into `saida`. Where it replaces a table or a file, what that holds is
// compared with them first: the summary line goes to `err` once they are written, and the
// changes into `diferencas` when given. With --sem-mudanca-sai-3 and nothing changed,
// nothing is written and the result is kSaidaSemMudanca; else kSaidaSucesso. The changes
// file and the report (`relatorio`, readied by the reading) are synced before the result is
// committed and put in place after it: a failure before leaves yesterday's of all three.
int GravarTabela(const Opcoes& opcoes, output::TSaida& saida, const TEntradas& entradas,
                 output::Destino* diferencas, output::Destino* relatorio, std::ostream& err);

// Writes the entries that cover each --ncm code, one code's after another's; a code without
// any gives its line on `err` and kSaidaFalha. When no code has one, nothing is written.
int GravarNCM(const Opcoes& opcoes, output::TSaida& saida, const TEntradas& entradas,
              output::Destino* relatorio, std::ostream& err);

}  // namespace rolvane::cli
