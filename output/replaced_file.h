// The entries of a file the program wrote earlier, read back in the form it is asked for now,
// for the comparison before the file is replaced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "output/changes.h"
#include "output/destino.h"
#include "output/forms.h"
#include "output/saida.h"

namespace rolvane::output {

// Reads `bytes` as the text form of `opcoes` writes them (`segmento`: with the fourth field).
// False, with `motivo` saying where and why, when they are not in that form: the comparison
// then leaves the file out.
bool LerFormaTexto(std::string_view bytes, const TOpcoesTexto& opcoes, bool segmento,
                   std::vector<TEntradaGravada>& entradas, std::string& motivo);

// Reads `bytes` as the workbook the xlsx form writes: its first sheet, a header row, then
// CEST, NCM and description (and perhaps a segment) per row. False, with `motivo`, for any
// other archive or sheet.
bool LerPlanilhaXlsx(std::string_view bytes, std::vector<TEntradaGravada>& entradas,
                     std::string& motivo);

// What the file `destino` replaces holds for the comparison, read where it will be replaced
// (Destino::LerSubstituido): Nada for a device or a pipe, no entries for a missing or empty
// file, else what `ler` makes of its bytes; a file that cannot be read or that `ler` refuses
// is Ilegiveis, with the line that says so, which names it `path`.
TAnteriores ArquivoAnterior(
    const std::string& path, const Destino& destino,
    const std::function<bool(std::string_view, std::vector<TEntradaGravada>&, std::string&)>& ler);

}  // namespace rolvane::output
