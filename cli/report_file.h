// The report of a reading of the table in force as a JSON file (--relatorio).
#pragma once

#include <string>

#include "vigente/reading_report.h"

namespace rolvane::cli {

// Writes the report to `path`, replacing it only once all is written; throws CliError or
// the platform's FileError when it cannot.
void GravarRelatorio(const TRelatorioLeitura& relatorio, const std::string& path);

}  // namespace rolvane::cli
