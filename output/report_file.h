// The report of a reading of the table in force as a JSON file (--relatorio).
#pragma once

#include "output/destino.h"
#include "vigente/reading_report.h"

namespace rolvane::output {

// Writes the report into `destino` and readies it (Destino::Preparar); the caller commits it
// once the result is final. Throws what the destino throws.
void GravarRelatorio(const TRelatorioLeitura& relatorio, Destino& destino);

}  // namespace rolvane::output
