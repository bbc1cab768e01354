// The --vigente query: the table in force, its history or its changes, read from the page by
// the HTML parser; its warnings on the error stream and, with --relatorio, its report.
#pragma once

#include <functional>
#include <iosfwd>

#include "cli/cli.h"
#include "cli/options.h"
#include "core/entries.h"
#include "output/destino.h"
#include "output/saida.h"
#include "vigente/leitura_vigente.h"

namespace rolvane::cli {

// Reads the page the options name (a saved page in its charset, or a download with the
// settings `leitura` was made with) into `leitura`, set up as the options say; one line per NCM
// entry kept as written (but those `calar` says the caller reads anyway), and one summary
// line of the page's slips, go to `err`.
void LerPaginaVigente(TLeituraVigente& leitura, const Opcoes& opcoes, std::ostream& err,
                      const CliEnvironment& environment,
                      const std::function<bool(const TAchado&)>& calar = {});

// The table in force as the outputs take it, with segments under --segmento; with
// `relatorio` (--relatorio's file, looked at before the reading), the report written into it
// and readied, for the caller to commit once the result is final. A download takes
// `download`.
TListaEntradas LerTabelaVigente(const Opcoes& opcoes, output::Destino* relatorio, std::ostream& err,
                                const CliEnvironment& environment,
                                const DownloadSettings& download);

// --historico or --alteracoes-desde into `saida`, the report as above, committed after the
// result; returns the exit status.
int ConsultarHistoricoVigente(const Opcoes& opcoes, output::TSaida& saida,
                              output::Destino* relatorio, std::ostream& err,
                              const CliEnvironment& environment, const DownloadSettings& download);

}  // namespace rolvane::cli
