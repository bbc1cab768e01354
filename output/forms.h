// The result forms: the window's three (CSV, JSON, SQL) and the command line's JSON Lines,
// with the command line's choices on top. One writer serves both programs: the window takes
// its lines as UTF-16 texts, the command line the same lines as UTF-8 bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/entries.h"
#include "core/items.h"
#include "core/text_ops.h"

namespace rolvane {

// The first three are the item indexes of the window's output-form list.
enum class TFormaResultado { CSV = 0, Json = 1, InsertInto = 2, JsonLinhas = 3 };

enum class TDialetoSQL {
  Padrao,     // standard SQL: every ' doubled, nothing else touched (the window's lines)
  MySQL,      // also every \ doubled, so the default sql_mode reads the text unchanged
  SQLServer,  // N'...' literals, so text outside the database's code page survives
};

// The defaults give the window's lines.
struct TOpcoesTexto {
  TFormaResultado forma = TFormaResultado::CSV;
  // CSV as RFC 4180 with ';': a header row, fields quoted where needed with " doubled, and
  // CR LF line ends.
  bool csvAspas = false;
  // With csvAspas: a CSV for a spreadsheet to open, a UTF-8 byte order mark first and every
  // field that would be a formula behind an apostrophe (see PareceFormula).
  bool planilha = false;
  // CEST and NCM codes without their dots (see SemPontos).
  bool digitos = false;
  TDialetoSQL dialeto = TDialetoSQL::Padrao;
  // The SQL table the user named, checked by the caller (NomeDeTabelaValido) and written
  // quoted in the dialect's way; without one, the window's CEST as it is.
  std::optional<std::string> tabela;
  // Threads that may write a long list's bytes at once, each a part of it (the command line).
  unsigned linhasDeExecucao = 1;
};

// The window's lines of the chosen form, in order, each without a line end: one per item
// for CSV and SQL, the one JSON document for Json.
void EscreverResultado(const TRolvaneItems& itens, TFormaResultado forma,
                       const std::function<void(Text&&)>& addLine);

// The bytes of the entries in the chosen form, each line in UTF-8 (as TextToUtf8 writes it)
// and ended by LF (CR LF for csvAspas), handed to addBytes in blocks of 64 KiB or more. With
// the default options and the reader's items these are the window's lines.
void EscreverEntradasUtf8(const TEntradas& entradas, const TOpcoesTexto& opcoes,
                          const std::function<void(std::string_view)>& addBytes);

// A code made only of digits and dots, without its dots ("01.001.00" gives "0100100"); any
// other code is given back unchanged. `room` holds the new text when there is one.
TextView SemPontos(TextView code, Text& room);

}  // namespace rolvane
