// --ncm: the entries that answer "which CEST for this NCM code?".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/entries.h"
#include "core/ncm_digits.h"

namespace rolvane::cli {

using rolvane::DigitosDoNCM;
using rolvane::SoDigitos;

// The indexes of the entries whose NCM covers the code of `digitos`: the code itself, each
// heading above it (6 and 4 digits) and its chapter (2, or 1 where a chapter range wrote it
// without its zero), compared as digits without dots. A code or chapter the table in force
// keeps as written with "(parte)", "Capítulo 19 (parte)", covers as a candidate: its NCM, as
// written, says it is only a part. Any other NCM that is not digits and dots covers nothing. The
// most specific come first, then by CEST, then in list order.
std::vector<size_t> EntradasDoNCM(const TEntradas& entradas, std::string_view digitos);

}  // namespace rolvane::cli
