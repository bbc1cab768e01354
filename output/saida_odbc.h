// A table of a database reached through ODBC (--odbc) as a result sink.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "output/saida.h"

namespace rolvane::output {

// The table of the database an ODBC connection string names, loaded as SaidaSQLite does,
// with bound parameters in one transaction. Without `tabela` (no --table) it is CEST, written
// unquoted so that it folds as the DBMS folds names; a given name is quoted with the DBMS's
// quote character, each of its parts. A missing table is created with text columns of the
// DBMS's own types; a table whose columns are not the entries' fails before anything is
// deleted.
std::unique_ptr<TSaida> SaidaODBC(const std::string& conexao,
                                  const std::optional<std::string>& tabela, bool digitos);

}  // namespace rolvane::output
