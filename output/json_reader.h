// A small strict JSON reader for the program's own documents read back (the window's JSON
// document, JSON Lines): values into a tree, strings as UTF-16 with their escapes decoded.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/text_ops.h"

namespace rolvane::output {

struct TValorJson {
  enum class Tipo { Nulo, Logico, Numero, Texto, Lista, Objeto };
  Tipo tipo = Tipo::Nulo;
  Text texto;                     // a string's text, or a number or true/false as written
  std::vector<TValorJson> itens;  // a list's items, or an object's member values
  std::vector<Text> nomes;        // an object's member names, one per item

  // The member of that name of an object, or null.
  const TValorJson* Membro(TextView nome) const;
};

// One JSON value with white space around it and nothing else; none when the text is not that
// (or nests deeper than 64 levels).
std::optional<TValorJson> LerJson(TextView texto);

}  // namespace rolvane::output
