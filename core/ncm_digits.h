// NCM codes as digits: the code a user or a document writes, and the code an entry of the
// table carries, compared without their dots.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text_ops.h"

namespace rolvane {

// The digits of a code as the user writes it ("3815.12.10" or "38151210"): a chapter, a
// heading, a subheading or an item (2, 4, 6 or 8 digits) once its dots are gone, and nothing
// else; none when it is not that.
std::optional<std::string> DigitosDoNCM(std::string_view codigo);

// The digits of `codigo` without its dots, up to 8 of them; none when it holds anything else
// or more.
std::optional<std::string> SoDigitos(std::string_view codigo);

// The digits of an entry's NCM, a chapter written without its zero given it back ("4" is
// "04"); none for any text that is not 1 to 8 digits and dots.
std::optional<std::string> DigitosDaEntrada(TextView ncm);

}  // namespace rolvane
