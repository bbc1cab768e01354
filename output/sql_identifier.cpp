#include "output/sql_identifier.h"

namespace rolvane {

bool IdentificadorSQLValido(std::string_view part) {
  if (part.empty() || part.size() > 64)
    return false;
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && (i == 0 || c < '0' || c > '9'))
      return false;
  }
  return true;
}

bool NomeDeTabelaValido(std::string_view name) {
  int parts = 0;
  for (;;) {
    const size_t dot = name.find('.');
    if (!IdentificadorSQLValido(name.substr(0, dot)) || ++parts > 3)
      return false;
    if (dot == std::string_view::npos)
      return true;
    name.remove_prefix(dot + 1);
  }
}

Text NomeDeTabelaSQL(std::string_view name, TDialetoSQL dialeto) {
  // No part holds a quoting character: the check admits none.
  const char16_t open = dialeto == TDialetoSQL::MySQL       ? u'`'
                        : dialeto == TDialetoSQL::SQLServer ? u'['
                                                            : u'"';
  const char16_t close = dialeto == TDialetoSQL::MySQL       ? u'`'
                         : dialeto == TDialetoSQL::SQLServer ? u']'
                                                             : u'"';
  Text quoted;
  quoted.reserve(name.size() + 6);
  quoted += open;
  for (const char c : name) {
    if (c == '.') {
      quoted += close;
      quoted += u'.';
      quoted += open;
    } else {
      quoted += static_cast<char16_t>(c);
    }
  }
  quoted += close;
  return quoted;
}

}  // namespace rolvane
