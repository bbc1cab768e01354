#include "cli/ncm_lookup.h"

#include <algorithm>

namespace rolvane::cli {

std::vector<size_t> EntradasDoNCM(const TEntradas& entradas, std::string_view digitos) {
  struct TAchada {
    size_t indice;
    size_t digitos;
    TextView cest;
  };
  std::vector<TAchada> achadas;
  for (size_t i = 0; i < entradas.Count(); ++i) {
    const TEntradaRef e = entradas.At(i);
    const std::optional<std::string> d = DigitosDaEntrada(e.NCM);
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
