// The command line's text forms of a list of entries: the window's three (CSV, JSON, SQL)
// with the command line's choices on top, and JSON Lines. Without any choice the bytes are
// exactly those of EscreverResultadoUtf8, the window's lines in UTF-8 each ended by LF.
#pragma once

#include <functional>
#include <string_view>

#include "core/entries.h"
#include "core/text_ops.h"

namespace rolvane {

enum class TFormaTexto { CSV, Json, SQL, JsonLinhas };

enum class TDialetoSQL {
  Padrao,     // standard SQL: every ' doubled, nothing else touched (the window's lines)
  MySQL,      // also every \ doubled, so the default sql_mode reads the text unchanged
  SQLServer,  // N'...' literals, so text outside the database's code page survives
};

struct TOpcoesTexto {
  TFormaTexto forma = TFormaTexto::CSV;
  // CSV as RFC 4180 with ';': a header row, fields quoted where needed with " doubled, and
  // CR LF line ends.
  bool csvAspas = false;
  // CEST and NCM codes without their dots (see SemPontos).
  bool digitos = false;
  TDialetoSQL dialeto = TDialetoSQL::Padrao;
  // The SQL table: a plain identifier, checked by the caller (IdentificadorSQLValido).
  Text tabela = u"CEST";
};

// Hands the bytes of the entries in the chosen form to addBytes, in blocks.
void EscreverEntradasUtf8(const TEntradas& entradas, const TOpcoesTexto& opcoes,
                          const std::function<void(std::string_view)>& addBytes);

// A code made only of digits and dots, without its dots ("01.001.00" gives "0100100"); any
// other code is given back unchanged. `room` holds the new text when there is one.
TextView SemPontos(TextView code, Text& room);

// A letter or "_", then letters, digits or "_", at most 64 in all: a table name that needs
// no quoting in any of the databases and cannot change what a statement does.
bool IdentificadorSQLValido(std::string_view name);

}  // namespace rolvane
