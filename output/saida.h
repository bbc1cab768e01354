// A result sink, and what it is about to replace.
#pragma once

#include <string>
#include <vector>

#include "core/entries.h"
#include "core/history_entries.h"
#include "output/changes.h"

namespace rolvane::output {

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

// A result sink: takes the whole list of entries at once, written and checked by Gravar and
// made final by Confirmar. A failure throws and leaves what the place held before (the old
// file, the old rows); so does a sink dropped without Confirmar.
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
  // After Gravar or GravarHistorico: the table committed, the file put in place.
  virtual void Confirmar() = 0;
};

}  // namespace rolvane::output
