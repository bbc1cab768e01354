#include "cli/ncm_lookup.h"

#include <algorithm>

namespace rolvane::cli {
namespace {

// The code or chapter of an entry the table in force keeps as written, "1806.90.00 (parte)"
// or "Capítulo 19 (parte)": it covers some of that code's codes, which the page does not list.
std::optional<std::string> EmParte(TextView ncm) {
  constexpr TextView kCapitulo = u"Capítulo ";
  constexpr TextView kParte = u" (parte)";
  if (!ncm.ends_with(kParte))
    return std::nullopt;
  ncm.remove_suffix(kParte.size());
  if (ncm.starts_with(kCapitulo)) {
    ncm.remove_prefix(kCapitulo.size());
    if (ncm.size() > 2 || ncm.find(u'.') != TextView::npos)
      return std::nullopt;
  }
  return DigitosDaEntrada(ncm);
}

}  // namespace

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
      d = EmParte(e.NCM);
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
