// How the command line downloads: the settings that bound, decode and retry each download,
// from the options and the environment.
#pragma once

#include <iosfwd>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "net/http.h"

namespace rolvane::cli {

// The environment's settings with --prazo, --charset and --tentativas: each failed attempt
// that another follows is reported on `err`, and the progress is drawn on `progresso` (and
// erased when the download ends), which must outlive the downloads.
DownloadSettings AjustesDoDownload(const Opcoes& opcoes, const CliEnvironment& environment,
                                   std::ostream& err, LinhaProgresso& progresso);

}  // namespace rolvane::cli
