// Items as UTF-8 texts, for tables of cases that compare what the reader leaves.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/items.h"

namespace rolvane::testing {

using ItemTexts = std::array<std::string, 3>;  // CEST, NCM, Descricao
using ItemTextList = std::vector<ItemTexts>;
ItemTextList TextsOf(const TRolvaneItems& itens);
// Each item as one "CEST;NCM;Descricao" line.
std::vector<std::string> LinesOf(const TRolvaneItems& itens);

// Short names for the conversions the cases are written in.
inline Text T(std::string_view utf8) {
  return Utf8ToText(utf8);
}
inline std::string U(TextView text) {
  return TextToUtf8(text);
}

}  // namespace rolvane::testing
