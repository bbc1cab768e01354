#include "cli/ncm_lookup.h"

#include <algorithm>

namespace rolvane::cli {
namespace {

constexpr size_t kMaxDigitos = 8;

// The chapter of an entry the table in force keeps as written, "Capítulo 19 (parte)": it
// covers some of the chapter's codes, which the page does not list.
std::optional<std::string> CapituloEmParte(TextView ncm) {
  constexpr TextView kAntes = u"Capítulo ";
  constexpr TextView kDepois = u" (parte)";
  if (!ncm.starts_with(kAntes) || !ncm.ends_with(kDepois))
    return std::nullopt;
  const TextView numero = ncm.substr(kAntes.size(), ncm.size() - kAntes.size() - kDepois.size());
  if (numero.empty() || numero.size() > 2)
    return std::nullopt;
  std::string digitos;
  for (const char16_t c : numero) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    digitos += static_cast<char>(c);
  }
  if (digitos.size() == 1)
    digitos.insert(digitos.begin(), '0');
  return digitos;
}

// The digits of an entry's NCM, its chapter given its zero back; none for any other text.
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

}  // namespace

std::optional<std::string> SoDigitos(std::string_view codigo) {
  std::string digitos;
  for (const char c : codigo) {
    if (c == '.')
      continue;
    if (c < '0' || c > '9' || digitos.size() == kMaxDigitos)
      return std::nullopt;
    digitos += c;
  }
  return digitos;
}

std::optional<std::string> DigitosDoNCM(std::string_view codigo) {
  std::optional<std::string> digitos = SoDigitos(codigo);
  if (!digitos || digitos->empty() || digitos->size() % 2 != 0)
    return std::nullopt;
  return digitos;
}

std::vector<size_t> EntradasDoNCM(const TEntradas& entradas, std::string_view digitos) {
  struct TAchada {
    size_t indice;
    size_t digitos;
    TextView cest;
  };
  std::vector<TAchada> achadas;
  for (size_t i = 0; i < entradas.Count(); ++i) {
    const TEntradaRef e = entradas.At(i);
    std::optional<std::string> d = DigitosDaEntrada(e.NCM);
    if (!d)
      d = CapituloEmParte(e.NCM);
    if (d && digitos.substr(0, d->size()) == *d)
      achadas.push_back({i, d->size(), e.CEST});
  }
  std::stable_sort(achadas.begin(), achadas.end(), [](const TAchada& a, const TAchada& b) {
    if (a.digitos != b.digitos)
      return a.digitos > b.digitos;
    return a.cest < b.cest;
  });
  std::vector<size_t> indices;
  indices.reserve(achadas.size());
  for (const TAchada& a : achadas)
    indices.push_back(a.indice);
  return indices;
}

}  // namespace rolvane::cli
