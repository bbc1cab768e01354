// From a reading's entries to the place the options name. Any reading (the default one, or
// another that builds its own TListaEntradas) ends the same way:
//
//   auto saida = SaidaDasOpcoes(opcoes, out, err);  // before the reading: checks --output
//   ... read the page into entries ...
//   ConferirQuantidade(entradas.Count(), opcoes.minEntradas);
//   saida->Gravar(entradas);
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "cli/options.h"
#include "output/saida.h"

namespace rolvane::cli {

// --sqlite, xlsx, or a text form into --output or `out`. A file target is looked at now, so
// an unwritable place fails before the download; nothing is created until the result is
// ready. Warnings go to `err`.
std::unique_ptr<output::TSaida> SaidaDasOpcoes(const Opcoes& opcoes, std::ostream& out,
                                               std::ostream& err);

// Throws EFalhaError when a reading gave fewer entries than `minimo` (by default an empty page
// fails: a maintenance page, or mark-up that changed), before anything is written.
void ConferirQuantidade(size_t count, int64_t minimo);

}  // namespace rolvane::cli
