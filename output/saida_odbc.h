// A table of a database reached through ODBC (--odbc) as a result sink.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "output/saida.h"

namespace rolvane::output {

// The table of the database an ODBC connection string names, loaded as SaidaSQLite does,
// with bound parameters in one transaction. Without `tabela` (no --table) it is `padrao`,
// written unquoted so that it folds as the DBMS folds names; a given name is quoted with the
// DBMS's quote character, each of its parts. A missing table is created with text columns
// of the DBMS's own types (dropped again if the load fails); a table whose columns are not
// the entries', or not of text types wide enough, fails before anything is deleted. The
// table is locked against other writers before its rows are read, the rows are read back
// and compared before the commit (Confirmar), and every wait (the connection, then the load)
// lasts at most `prazo` seconds.
std::unique_ptr<TSaida> SaidaODBC(const std::string& conexao,
                                  const std::optional<std::string>& tabela,
                                  const std::string& padrao, bool digitos, int64_t prazo);

}  // namespace rolvane::output
