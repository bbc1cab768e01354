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
  // Wide members first and the flags together at the end, so the struct packs tightly.
  // A reading with fewer entries fails; 1 by default, 0 with --allow-empty.
  int64_t minEntradas = 1;
  // --prazo: bounds each download as a whole, in seconds; 0 is no bound.
  int64_t prazoSegundos = 0;
  // --prazo-banco: bounds each wait on the database of --sqlite or --odbc (the connection,
  // then the load from its lock to its commit), in seconds.
  int64_t prazoBanco = 300;
  std::vector<std::string> ncm;  // --ncm: the codes as given, each checked
  // --conferir: the files, folders and zip archives whose items are checked.
  std::vector<std::string> conferir;
  std::optional<std::string> url;
  std::optional<std::string> input;
  std::optional<std::string> output;
  std::optional<std::string> sqlite;
  // --odbc: the connection string; with odbcDoAmbiente (--odbc without a value) it is read
  // from ROLVANE_ODBC by the caller, so that no password shows on the command line.
  std::optional<std::string> odbc;
  // What changed since the table or file being replaced: as JSON Lines into this file.
  std::optional<std::string> diferencas;
  std::optional<std::string> relatorio;  // --relatorio: the reading's report, as JSON
  // The text form with its choices; ignored for xlsx and --sqlite but for --digits and
  // --table, which they take too.
  TOpcoesTexto texto;
  // --tentativas: attempts in all of a download that fails in its transport or with a 5xx.
  int tentativas = 1;
  std::optional<TCharset> charset;
  // The day the table in force is taken on: --vigente-em, else today in Brasília.
  TData referencia = HojeEmBrasilia();
  std::optional<TData> alteracoesDesde;  // --alteracoes-desde: the wordings changed since
  bool xlsx = false;
  // The table in force, read by the HTML parser, instead of the window's exact reading.
  bool vigente = false;
  bool estrito = false;   // --strict: an NCM entry the rules cannot read fails the run
  bool segmento = false;  // --segmento: each entry's segment as one more field
  bool odbcDoAmbiente = false;
  bool semMudancaSai3 = false;  // --sem-mudanca-sai-3: nothing changed gives exit 3
  bool historico = false;       // --historico: every wording, with its dates
  bool soDivergencias = false;  // --so-divergencias: --conferir's lines that are not ok

  // The history's fields instead of the table in force's.
  bool ComHistorico() const { return historico || alteracoesDesde.has_value(); }
};

// --help and --version end the run before any query, with this text on standard output.
struct Encerrar {
  std::string texto;
};

// An ODBC connection string from `origem` (the option, or the variable that held it), or
// a usage error with a hint where it cannot be one.
std::string ConexaoODBC(const std::string& conexao, const std::string& origem);

// Parses the arguments (those after the program's name); throws UsageError.
std::variant<Opcoes, Encerrar> LerArgumentos(const std::vector<std::string>& args);

}  // namespace rolvane::cli
