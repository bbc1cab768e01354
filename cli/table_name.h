// A --table name as the database loads take it: a table, or a schema (or, where the DBMS has
// no schemas, a database) and a table, each part a plain identifier.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rolvane::cli {

// The name's parts ("erp.cest" gives "erp" and "cest"), or none when it is not one or two
// parts that each pass IdentificadorSQLValido.
std::vector<std::string> PartesDoNomeDeTabela(std::string_view nome);

}  // namespace rolvane::cli
