// Arbitrary bytes as a downloaded page: decoded as UTF-8, read (rows, NCM expansion, sort)
// and written in all three result forms. A conversion error or a refused range is a valid
// end of a query; anything else escaping, a crash, or a result that breaks one of the
// properties below is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "encoding.h"
#include "errors.h"
#include "formats.h"
#include "leitura_cest.h"

namespace {

using rolvane::Text;

void Check(bool ok) {
  if (!ok)
    std::abort();
}

bool AllAscii(const Text& text) {
  for (char16_t c : text) {
    if (c > 0x7F)
      return false;
  }
  return true;
}

Text FromAscii(std::string_view ascii) {
  return Text(ascii.begin(), ascii.end());
}

void CheckItems(const rolvane::TRolvaneItems& itens) {
  const int32_t n = itens.Count();
  Check(n <= itens.Capacity());
  for (int32_t i = 0; i < n; ++i) {
    const rolvane::TRolvane& item = itens[i];
    // Header rows never make items.
    Check(rolvane::AsciiUpper(item.CEST()) != u"CEST");
    // Every NCM text is trimmed or made of the pieces of a split at spaces.
    Check(item.NCM().find(u' ') == Text::npos);
    if (i > 0)
      Check(rolvane::TLeituraCEST::CompararCEST(itens[i - 1], item) <= 0);
  }
}

void CheckForms(const rolvane::TRolvaneItems& itens) {
  const int32_t n = itens.Count();
  int32_t index = 0;
  rolvane::EscreverResultado(itens, rolvane::TFormaResultado::CSV, [&](const Text& line) {
    Check(index < n);
    const rolvane::TRolvane& item = itens[index++];
    Check(line.size() == item.CEST().size() + item.NCM().size() + item.Descricao().size() + 2);
  });
  Check(index == n);

  index = 0;
  const Text insert = u"INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('";
  rolvane::EscreverResultado(itens, rolvane::TFormaResultado::InsertInto, [&](const Text& line) {
    Check(index < n);
    ++index;
    Check(line.compare(0, insert.size(), insert) == 0);
    Check(line.size() >= insert.size() + 11 && line.ends_with(u"');"));
  });
  Check(index == n);

  int lines = 0;
  rolvane::EscreverResultado(itens, rolvane::TFormaResultado::Json, [&](const Text& line) {
    ++lines;
    Check(AllAscii(line));
    const std::string head = "{\"ownsObjects\":true,\"listHelper\":[" + std::to_string(n) + "]";
    Check(line.starts_with(FromAscii(head)));
    Check(line.ends_with(u"}"));
  });
  Check(lines == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Text pagina = rolvane::Utf8ToText(bytes);
  rolvane::TLeituraCEST leitura;
  try {
    leitura.LerTexto(pagina);
  } catch (const rolvane::Exception& e) {
    // The query ends with its message; the items it left are destroyed with the reader.
    Check(!e.Message().empty());
    return 0;
  }
  CheckItems(leitura.Itens());
  CheckForms(leitura.Itens());
  return 0;
}
