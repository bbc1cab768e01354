// A table name the user gives, as an SQL statement writes it: the SQL writer and the
// database loaders take it from here, so every statement checks and quotes it alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text_ops.h"
#include "output/forms.h"

namespace rolvane {

// A letter or "_", then letters, digits or "_", at most 64 in all: a name part that every
// one of the databases takes, quoted or not.
bool IdentificadorSQLValido(std::string_view part);

// The parts of a name of one to three such parts joined by "." (cest, erp.cest,
// erp.dbo.CEST), each checked; none when it is not such a name. They point into `name`.
std::vector<std::string_view> PartesDoNomeDeTabela(std::string_view name);

bool NomeDeTabelaValido(std::string_view name);

// A checked name with each part between `open` and `close`: "erp"."cest" with ". No part
// holds a quote character, since the check admits none, so nothing in it is doubled.
std::string NomeDeTabelaEntre(std::string_view name, std::string_view open, std::string_view close);

// A checked name with each part quoted in the dialect's way, so that a keyword (select)
// names a table too: "erp"."cest" in standard SQL, `erp`.`cest` for MySQL, [dbo].[CEST] for
// SQL Server. A quoted name keeps its letter case: PostgreSQL folds an unquoted one to lower
// case, so "CEST" there is not the table CREATE TABLE CEST made.
Text NomeDeTabelaSQL(std::string_view name, TDialetoSQL dialeto);

}  // namespace rolvane
