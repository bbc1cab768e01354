// A table of a SQLite database (--sqlite) as a result sink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output/saida.h"

namespace rolvane::output {

// The table `tabela` (a checked name, NomeDeTabelaValido) of the SQLite database at `path`, in one
// transaction: created when missing (CEST TEXT, NCM TEXT, CONTEUDO TEXT, and SEGMENTO TEXT with
// segments; for the history, one TEXT column per field), emptied, filled with bound parameters.
// A column of another affinity than text fails before anything is deleted; the rows are
// read back and compared before the commit (Confirmar). On any failure it rolls back and the
// old rows stay. Another program holding the database is waited for up to `prazo` seconds.
std::unique_ptr<TSaida> SaidaSQLite(const std::string& path, const std::string& tabela,
                                    bool digitos, int64_t prazo);

}  // namespace rolvane::output
