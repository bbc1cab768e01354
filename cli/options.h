// The command line's options, read from the arguments with their checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/charset.h"
#include "output/forms.h"
#include "vigente/calendar_date.h"

namespace rolvane::cli {

struct Opcoes {
  std::optional<std::string> url;
  std::optional<std::string> input;
  std::optional<std::string> output;
  // The text form with its choices; ignored for xlsx and --sqlite but for --digits and
  // --table, which they take too.
  TOpcoesTexto texto;
  bool xlsx = false;
  std::optional<std::string> sqlite;
  std::optional<TCharset> charset;
  // A reading with fewer entries fails; 1 by default, 0 with --allow-empty.
  int64_t minEntradas = 1;
  // The table in force, read by the HTML parser, instead of the window's exact reading.
  bool vigente = false;
  bool estrito = false;   // --strict: an NCM entry the rules cannot read fails the run
  bool segmento = false;  // --segmento: each entry's annex as one more field
  // --prazo: bounds each download as a whole, in seconds; 0 is no bound.
  int64_t prazoSegundos = 0;
  // --tentativas: attempts in all of a download that fails in its transport or with a 5xx.
  int tentativas = 1;
  // --odbc: the connection string; with odbcDoAmbiente (--odbc without a value) it is read
  // from ROLVANE_ODBC by the caller, so that no password shows on the command line.
  std::optional<std::string> odbc;
  bool odbcDoAmbiente = false;
  // What changed since the table or file being replaced: as JSON Lines into this file.
  std::optional<std::string> diferencas;
  bool semMudancaSai3 = false;   // --sem-mudanca-sai-3: nothing changed gives exit 3
  std::vector<std::string> ncm;  // --ncm: the codes as given, each checked
  // The day the table in force is taken on: --vigente-em, else today in Brasília.
  TData referencia = HojeEmBrasilia();
  bool historico = false;                // --historico: every wording, with its dates
  std::optional<TData> alteracoesDesde;  // --alteracoes-desde: the wordings changed since
  std::optional<std::string> relatorio;  // --relatorio: the reading's report, as JSON

  // The history's fields instead of the table in force's.
  bool ComHistorico() const { return historico || alteracoesDesde.has_value(); }
};

// --help and --version end the run before any query, with this text on standard output.
struct Encerrar {
  std::string texto;
};

// Parses the arguments (those after the program's name); throws UsageError.
std::variant<Opcoes, Encerrar> LerArgumentos(const std::vector<std::string>& args);

}  // namespace rolvane::cli
