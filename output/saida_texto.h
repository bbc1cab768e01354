// The text forms as a result sink.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "output/destino.h"
#include "output/forms.h"
#include "output/saida.h"

namespace rolvane::output {

// The text forms (output/forms.h) into a Destino. With `arquivo`, the file that the Destino
// replaces, read back by LerAnteriores in the same form (`segmento`: with the fourth field).
std::unique_ptr<TSaida> SaidaTexto(const TOpcoesTexto& opcoes, std::unique_ptr<Destino> destino,
                                   std::optional<std::string> arquivo = std::nullopt,
                                   bool segmento = false);

}  // namespace rolvane::output
