// Where the result's bytes go: standard output, or a file replaced only once all is written.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rolvane::cli {

class Destino {
 public:
  virtual ~Destino() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Everything is written: make it final. A Destino dropped without Commit leaves no trace
  // (a file target keeps what it held before).
  virtual void Commit() = 0;
  // The file Commit puts the result in place of, for the comparison; none for a stream, a
  // descriptor's name, a device or a pipe, which are written in place and replace nothing.
  virtual std::optional<std::string> Substituido() const { return std::nullopt; }
};

// Writes to a stream; a failed write throws CliError.
std::unique_ptr<Destino> DestinoStream(std::ostream& out);

// Writes beside `target` and puts the result in its place on Commit (see file_sink.cpp). A
// replaced file whose owner or group could not be kept gets a warning on `err`.
std::unique_ptr<Destino> DestinoArquivo(const std::string& target, std::ostream& err);

}  // namespace rolvane::cli

#include <optional>
#include <vector>

#include "cli/changes.h"
#include "core/entries.h"
#include "core/history_entries.h"
#include "output/forms.h"

namespace rolvane::cli {

// What a sink is about to replace, read for the comparison (changes.h).
struct TAnteriores {
  enum class Estado {
    Nada,       // nothing is replaced: standard output, a device
    Lidas,      // `entradas` are what the place holds (none for a new file or table)
    Ilegiveis,  // there is something, but not in the sink's own form: `motivo` says why
  };
  Estado estado = Estado::Nada;
  std::vector<TEntradaGravada> entradas;
  std::string motivo;
};

// A result sink: takes the whole list of entries at once. A failure throws and leaves what
// the place held before (the old file, the old rows).
class TSaida {
 public:
  virtual ~TSaida() = default;
  // What Gravar would replace, called at most once and before it. A database sink opens its
  // transaction here, so that the rows read are the rows replaced; dropped without Gravar,
  // the sink leaves the place as it was.
  virtual TAnteriores LerAnteriores() { return {}; }
  virtual void Gravar(const TEntradas& entradas) = 0;
  // The table in force's history (kCamposHistorico's fields), in the same place and form.
  virtual void GravarHistorico(const THistorico& linhas) = 0;
};

// The text forms (output/forms.h) into a Destino. With `arquivo`, the file that the Destino
// replaces, read back by LerAnteriores in the same form (`segmento`: with the fourth field).
std::unique_ptr<TSaida> SaidaTexto(const TOpcoesTexto& opcoes, std::unique_ptr<Destino> destino,
                                   std::optional<std::string> arquivo = std::nullopt,
                                   bool segmento = false);

// One workbook with one sheet: a frozen header row (CEST, NCM, Descrição and, with segments,
// Segmento), every cell text, the columns as wide as their longest text. Its bytes go into
// `destino` in one piece.
std::unique_ptr<TSaida> SaidaXlsx(bool digitos, std::unique_ptr<Destino> destino,
                                  std::optional<std::string> arquivo = std::nullopt);

// The table `tabela` (a checked name, NomeDeTabelaValido) of the SQLite database at `path`, in one
// transaction: created when missing (CEST TEXT, NCM TEXT, CONTEUDO TEXT, and SEGMENTO TEXT with
// segments; for the history, one TEXT column per field), emptied, filled with bound parameters.
// On any failure it rolls back and the old rows stay.
std::unique_ptr<TSaida> SaidaSQLite(const std::string& path, const std::string& tabela,
                                    bool digitos);

// The table of the database an ODBC connection string names, loaded as SaidaSQLite does,
// with bound parameters in one transaction. Without `tabela` (no --table) it is CEST, written
// unquoted so that it folds as the DBMS folds names; a given name is quoted with the DBMS's
// quote character, each of its parts. A missing table is created with text columns of the
// DBMS's own types; a table whose columns are not the entries' fails before anything is
// deleted.
std::unique_ptr<TSaida> SaidaODBC(const std::string& conexao,
                                  const std::optional<std::string>& tabela, bool digitos);

}  // namespace rolvane::cli
