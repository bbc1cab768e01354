// --ncm: the entries that answer "which CEST for this NCM code?".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/entries.h"

namespace rolvane::cli {

// The digits of a code as the user writes it ("3815.12.10" or "38151210"): a chapter, a
// heading, a subheading or an item (2, 4, 6 or 8 digits) once its dots are gone, and nothing
// else; none when it is not that.
std::optional<std::string> DigitosDoNCM(std::string_view codigo);

// The digits of `codigo` without its dots, up to 8 of them; none when it holds anything else
// or more.
std::optional<std::string> SoDigitos(std::string_view codigo);

// The indexes of the entries whose NCM covers the code of `digitos`: the code itself, each
// heading above it (6 and 4 digits) and its chapter (2, or 1 where a chapter range wrote it
// without its zero), compared as digits without dots. A chapter the table in force keeps as
// written, "Capítulo 19 (parte)", covers its codes as a candidate: its NCM, as written, says
// it is only a part. Any other NCM that is not digits and dots covers nothing. The most
// specific come first, then by CEST, then in list order.
std::vector<size_t> EntradasDoNCM(const TEntradas& entradas, std::string_view digitos);

}  // namespace rolvane::cli
