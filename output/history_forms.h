// The history of the table in force in the command line's text forms: CSV (a header under
// --csv-quote), SQL INSERT lines and JSON Lines, with the fields of kCamposHistorico.
#pragma once

#include <functional>
#include <string_view>

#include "core/history_entries.h"
#include "output/forms.h"

namespace rolvane {

// Hands the bytes of the rows in the chosen form to addBytes, in blocks. The window's JSON
// document has no history form: the caller refuses TFormaResultado::Json.
void EscreverHistoricoUtf8(const THistorico& linhas, const TOpcoesTexto& opcoes,
                           const std::function<void(std::string_view)>& addBytes);

}  // namespace rolvane
