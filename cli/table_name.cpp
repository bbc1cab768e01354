/*
 * Splits a table name at its points and accepts it only when it has one or two valid parts; any
 * other name gives an empty vector.
 */
#include "cli/table_name.h"

#include "output/forms.h"

namespace rolvane::cli {

std::vector<std::string> PartesDoNomeDeTabela(std::string_view nome) {
  std::vector<std::string> partes;
  size_t inicio = 0;
  for (;;) {
    const size_t ponto = nome.find('.', inicio);
    const std::string_view parte = nome.substr(inicio, ponto - inicio);
    // Two parts already held means this is a third, so "a.b.c" is refused whole rather than cut to
    // "a.b".
    if (!IdentificadorSQLValido(parte) || partes.size() == 2)
      return {};
    partes.emplace_back(parte);
    if (ponto == std::string_view::npos)
      return partes;
    inicio = ponto + 1;
  }
}

}  // namespace rolvane::cli
