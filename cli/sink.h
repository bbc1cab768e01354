// Where the result's bytes go: standard output, or a file replaced only once all is written.
#pragma once

#include <iosfwd>
#include <memory>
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
};

// Writes to a stream; a failed write throws CliError.
std::unique_ptr<Destino> DestinoStream(std::ostream& out);

// Writes beside `target` and puts the result in its place on Commit (see file_sink.cpp). A
// replaced file whose owner or group could not be kept gets a warning on `err`.
std::unique_ptr<Destino> DestinoArquivo(const std::string& target, std::ostream& err);

}  // namespace rolvane::cli

#include "core/entries.h"
#include "output/forms.h"

namespace rolvane::cli {

// A result sink: takes the whole list of entries at once. A failure throws and leaves what
// the place held before (the old file, the old rows).
class TSaida {
 public:
  virtual ~TSaida() = default;
  virtual void Gravar(const TEntradas& entradas) = 0;
};

// The text forms (output/forms.h) into a Destino.
std::unique_ptr<TSaida> SaidaTexto(const TOpcoesTexto& opcoes, std::unique_ptr<Destino> destino);

// One workbook with one sheet: a frozen header row (CEST, NCM, Descrição and, with segments,
// Segmento), every cell text, the columns as wide as their longest text. Its bytes go into
// `destino` in one piece.
std::unique_ptr<TSaida> SaidaXlsx(bool digitos, std::unique_ptr<Destino> destino);

// The table `tabela` (a checked name, NomeDeTabelaValido) of the SQLite database at `path`, in one
// transaction: created when missing (CEST TEXT, NCM TEXT, CONTEUDO TEXT, and SEGMENTO TEXT with
// segments), emptied, filled with bound parameters. On any failure it rolls back and the old rows
// stay.
std::unique_ptr<TSaida> SaidaSQLite(const std::string& path, const std::string& tabela,
                                    bool digitos);

}  // namespace rolvane::cli
