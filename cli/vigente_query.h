// The --vigente query: the table in force, read from the page by the HTML parser, its
// warnings on the error stream.
#pragma once

#include <iosfwd>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"
#include "core/entries.h"
#include "vigente/leitura_vigente.h"

namespace rolvane::cli {

// Reads the page the options name (a saved page in its charset, or a download with its
// progress line) and gives its entries, with their segments when --segmento asks for them;
// one line per warning goes to `err`. An empty table is left to the caller's count guard.
TListaEntradas LerTabelaVigente(const Opcoes& opcoes, std::ostream& err,
                                const CliEnvironment& environment);

// The entries of the table in force as the outputs take them, in their order.
std::vector<TEntrada> EntradasVigentes(std::vector<TEntradaVigente> entradas);

}  // namespace rolvane::cli
