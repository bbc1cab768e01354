#include "core/xml_dtd.h"

#include <array>
#include <cstddef>

namespace rolvane {
namespace {

// One encoding's code unit: its size in bytes and where its ASCII byte sits in it (the
// others are zero for ASCII).
struct TUnidade {
  size_t bytes;
  size_t ascii;
};
constexpr std::array<TUnidade, 5> kUnidades{{{1, 0}, {2, 0}, {2, 1}, {4, 0}, {4, 3}}};

// Whether `texto` (ASCII) is written at `inicio` in units of kind `u`.
bool Escrito(std::string_view bytes, size_t inicio, TUnidade u, std::string_view texto) {
  if (inicio + texto.size() * u.bytes > bytes.size())
    return false;
  for (size_t i = 0; i < texto.size(); ++i) {
    for (size_t j = 0; j < u.bytes; ++j) {
      const char quer = j == u.ascii ? texto[i] : '\0';
      if (bytes[inicio + i * u.bytes + j] != quer)
        return false;
    }
  }
  return true;
}

}  // namespace

bool DeclaraDTD(std::string_view bytes) {
  // Both start "<!": each '!' (rare in XML) is looked at in every encoding.
  for (size_t p = bytes.find('!'); p != std::string_view::npos; p = bytes.find('!', p + 1)) {
    for (const TUnidade u : kUnidades) {
      if (p < u.bytes + u.ascii)
        continue;
      const size_t inicio = p - u.ascii - u.bytes;
      if (Escrito(bytes, inicio, u, "<!DOCTYPE") || Escrito(bytes, inicio, u, "<!ENTITY"))
        return true;
    }
  }
  return false;
}

}  // namespace rolvane
