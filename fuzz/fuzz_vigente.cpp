// Arbitrary bytes as a page read for the table in force: decoded as UTF-8 and walked by the
// HTML parser, in the lenient and the strict mode. A page with no row in force, an entry
// refused under strict, or an item budget run out is a valid end; anything else escaping,
// a crash, or a result that breaks one of the properties below is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/encoding.h"
#include "core/errors.h"
#include "vigente/cell_text.h"
#include "vigente/leitura_vigente.h"

namespace {

using rolvane::Text;

void Check(bool ok) {
  if (!ok)
    std::abort();
}

// White space folded: no blank at either end, no two in a row, only the plain space.
bool Dobrado(const Text& text) {
  if (!text.empty() && (text.front() == u' ' || text.back() == u' '))
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (rolvane::IsEspaco(text[i]) && (text[i] != u' ' || (i > 0 && text[i - 1] == u' ')))
      return false;
  }
  return true;
}

void CheckEntries(const rolvane::TLeituraVigente& leitura) {
  const auto& entradas = leitura.Entradas();
  Check(!entradas.empty());
  size_t mantidas = 0;
  for (size_t i = 0; i < entradas.size(); ++i) {
    const rolvane::TEntrada& e = entradas[i];
    Check(rolvane::PareceCEST(e.CEST));
    Check(!rolvane::EhRevogado(e.Descricao));
    Check(Dobrado(e.Descricao) && Dobrado(e.NCM) && Dobrado(e.Segmento));
    Check(!e.NCM.empty());
    if (!rolvane::PareceCodigoNCM(e.NCM))
      ++mantidas;
    if (i > 0) {
      const int c = rolvane::CompareOrdinal(entradas[i - 1].CEST, e.CEST);
      Check(c < 0 || (c == 0 && rolvane::CompareOrdinal(entradas[i - 1].NCM, e.NCM) <= 0));
    }
  }
  // Every entry kept as written was warned about.
  Check(mantidas <= leitura.Avisos().size());
}

void Read(const Text& pagina, bool estrito) {
  rolvane::TLeituraVigente leitura;
  leitura.SetEstrito(estrito);
  try {
    leitura.LerTexto(pagina);
  } catch (const rolvane::Exception& e) {
    Check(!e.Message().empty());
    Check(leitura.Entradas().empty());
    return;
  }
  CheckEntries(leitura);
  if (estrito)
    Check(leitura.Avisos().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Text pagina = rolvane::Utf8ToText(bytes);
  Read(pagina, false);
  Read(pagina, true);
  return 0;
}
