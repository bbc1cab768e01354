// The workbook (--format xlsx) as a result sink.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "output/destino.h"
#include "output/saida.h"

namespace rolvane::output {

// One workbook with one sheet: a frozen header row (CEST, NCM, Descrição and, with segments,
// Segmento), every cell text, the columns as wide as their longest text. Its bytes go into
// `destino` in one piece.
std::unique_ptr<TSaida> SaidaXlsx(bool digitos, std::unique_ptr<Destino> destino,
                                  std::optional<std::string> arquivo = std::nullopt);

}  // namespace rolvane::output
