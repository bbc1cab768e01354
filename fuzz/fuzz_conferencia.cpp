// Arbitrary bytes as a document --conferir meets: an invoice's XML and a catalogue's CSV.
// Either the file is refused with a reason and no document, or it gives documents and no
// reason; the invoices' items judged against the fixture table end in one of the statuses.
// Anything else escaping, or a crash, is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "conferencia/catalogo.h"
#include "conferencia/nfe_xml.h"
#include "conferencia/situacao.h"
#include "vigente/calendar_date.h"
#include "vigente/leitura_vigente.h"

namespace {

using namespace rolvane::conferencia;

void Check(bool ok) {
  if (!ok)
    std::abort();
}

const TIndiceCobertura& Indice() {
  // A table of a few shapes: a 4- and an 8-digit entry, a chapter, a "(parte)", Anexo XXVII.
  static const TIndiceCobertura indice = [] {
    rolvane::TLeituraVigente leitura;
    leitura.LerTexto(
        u"<html><body><p class=\"A6-1Anexo\">ANEXO II</p><table>"
        u"<tr><td>ITEM</td><td>CEST</td><td>NCM/SH</td><td>DESCRIÇÃO</td></tr>"
        u"<tr><td>1.0</td><td>01.001.00</td><td>8421.39.20</td><td>Catalisadores</td></tr>"
        u"<tr><td>2.0</td><td>01.002.00</td><td>3917</td><td>Tubos</td></tr>"
        u"<tr><td>3.0</td><td>01.003.00</td><td>Capítulo 40</td><td>Borracha</td></tr>"
        u"<tr><td>4.0</td><td>01.004.00</td><td>1806.90.00 (parte)</td><td>Bombons</td></tr>"
        u"</table><p class=\"A6-1Anexo\">ANEXO XXVII</p><table>"
        u"<tr><td>ITEM</td><td>CEST</td><td>NCM/SH</td><td>DESCRIÇÃO</td></tr>"
        u"<tr><td>1.0</td><td>01.002.00</td><td>3917</td><td>Tubos</td></tr>"
        u"</table></body></html>");
    return TIndiceCobertura(leitura);
  }();
  return indice;
}

void Judge(const TDocumentosLidos& lidos) {
  if (!lidos.motivo.empty())
    Check(lidos.documentos.empty());
  for (const TDocumento& doc : lidos.documentos) {
    for (const TItemLido& item : doc.itens) {
      const TJulgamento j = Julgar(Indice(), item, doc.data);
      Check(j.situacao != TSituacaoItem::ArquivoInvalido);
      Check(j.situacao == TSituacaoItem::Ok || !j.detalhe.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool iniciado = (IniciarLeitorXML(), true);
  (void)iniciado;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Judge(LerNFe(bytes));
  Judge(LerCatalogoCSV(bytes, *rolvane::LerDataISO("2026-11-10")));
  return 0;
}
