/*
 * Strips the dots from NCM codes and refuses any other character that is not a digit, then applies
 * separate length rules to written codes and to table entries.
 */
#include "core/ncm_digits.h"

namespace rolvane {
namespace {

constexpr size_t kMaxDigitos = 8;

}  // namespace

std::optional<std::string> SoDigitos(std::string_view codigo) {
  std::string digitos;
  for (const char c : codigo) {
    if (c == '.')
      continue;
    // Tested before appending, so a ninth digit fails while a dot after the eighth passes.
    if (c < '0' || c > '9' || digitos.size() == kMaxDigitos)
      return std::nullopt;
    digitos += c;
  }
  return digitos;
}

std::optional<std::string> DigitosDoNCM(std::string_view codigo) {
  std::optional<std::string> digitos = SoDigitos(codigo);
  // An odd count such as "381" is refused.
  if (!digitos || digitos->empty() || digitos->size() % 2 != 0)
    return std::nullopt;
  return digitos;
}

std::optional<std::string> DigitosDaEntrada(TextView ncm) {
  std::string digitos;
  for (const char16_t c : ncm) {
    if (c == u'.')
      continue;
    if (c < u'0' || c > u'9' || digitos.size() == kMaxDigitos)
      return std::nullopt;
    digitos += static_cast<char>(c);
  }
  if (digitos.empty())
    return std::nullopt;
  if (digitos.size() == 1)
    digitos.insert(digitos.begin(), '0');
  return digitos;
}

}  // namespace rolvane
