// Every file a run writes is its own: two options that name one file, by any spelling or
// link, would have the one write destroy the other.
#pragma once

#include "cli/options.h"

namespace rolvane::cli {

// Throws UsageError when two of --output, --sqlite, --diferencas, --relatorio and an ODBC
// SQLite driver's Database= are one file, or would be created as one. Looks at the files
// only, writes nothing.
void ConferirArquivosDistintos(const Opcoes& opcoes);

}  // namespace rolvane::cli
