#include "core/encoding.h"
#include "tests/reference/reference.h"

namespace rolvane::reference {

std::string EscreverResultadoUtf8(const TRolvaneItems& itens, TFormaResultado forma) {
  std::string bytes;
  EscreverResultado(itens, forma, [&](const Text& linha) {
    bytes += TextToUtf8(linha);
    bytes += '\n';
  });
  return bytes;
}

}  // namespace rolvane::reference
