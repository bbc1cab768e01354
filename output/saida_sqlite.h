// A table of a SQLite database (--sqlite) as a result sink.
#pragma once

#include <memory>
#include <string>

#include "output/saida.h"

namespace rolvane::output {

// The table `tabela` (a checked name, NomeDeTabelaValido) of the SQLite database at `path`, in one
// transaction: created when missing (CEST TEXT, NCM TEXT, CONTEUDO TEXT, and SEGMENTO TEXT with
// segments; for the history, one TEXT column per field), emptied, filled with bound parameters.
// On any failure it rolls back and the old rows stay.
std::unique_ptr<TSaida> SaidaSQLite(const std::string& path, const std::string& tabela,
                                    bool digitos);

}  // namespace rolvane::output
