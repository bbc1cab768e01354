/*
 * Checks table names given by the user and quotes them for a dialect. PartesDoNomeDeTabela does
 * the splitting and checking for the rest: an empty list is its refusal, which the quoting
 * functions turn into an empty string rather than an error.
 */
#include "output/sql_identifier.h"

namespace rolvane {

bool IdentificadorSQLValido(std::string_view part) {
  if (part.empty() || part.size() > 64)
    return false;
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // A digit passes only after the first character: a1 is accepted, 1a is not.
    if (!letter && (i == 0 || c < '0' || c > '9'))
      return false;
  }
  return true;
}

std::vector<std::string_view> PartesDoNomeDeTabela(std::string_view name) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t dot = name.find('.');
    // With no dot left, find gives npos and substr takes the whole remainder as the last part.
    const std::string_view part = name.substr(0, dot);
    // The count is tested before the push, so a fourth part refuses the whole name; "a..b" and
    // "a." fail on their empty part.
    if (!IdentificadorSQLValido(part) || parts.size() == 3)
      return {};
    parts.push_back(part);
    if (dot == std::string_view::npos)
      return parts;
    name.remove_prefix(dot + 1);
  }
}

bool NomeDeTabelaValido(std::string_view name) {
  return !PartesDoNomeDeTabela(name).empty();
}

std::string NomeDeTabelaEntre(std::string_view name, std::string_view open,
                              std::string_view close) {
  std::string quoted;
  for (const std::string_view part : PartesDoNomeDeTabela(name)) {
    if (!quoted.empty())
      quoted += '.';
    quoted.append(open).append(part).append(close);
  }
  return quoted;
}

Text NomeDeTabelaSQL(std::string_view name, TDialetoSQL dialeto) {
  const std::string_view open = dialeto == TDialetoSQL::MySQL       ? "`"
                                : dialeto == TDialetoSQL::SQLServer ? "["
                                                                    : "\"";
  const std::string_view close = dialeto == TDialetoSQL::MySQL       ? "`"
                                 : dialeto == TDialetoSQL::SQLServer ? "]"
                                                                     : "\"";
  const std::string quoted = NomeDeTabelaEntre(name, open, close);
  return Text(quoted.begin(), quoted.end());  // ASCII only: the check admits nothing else
}

}  // namespace rolvane
