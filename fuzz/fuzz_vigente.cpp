// Arbitrary bytes as a page read for the table in force: decoded as UTF-8 and walked by the
// HTML parser, in the lenient and the strict mode. A page with no row in force, an entry
// refused under strict, or an item budget run out is a valid end; anything else escaping,
// a crash, or a result that breaks one of the properties below is a fault. The same bytes
// are also read as a council's note above a row: a note of any shape leaves that row one
// wording, whose status its dates explain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/encoding.h"
#include "core/errors.h"
#include "vigente/calendar_date.h"
#include "vigente/cell_text.h"
#include "vigente/leitura_vigente.h"
#include "vigente/note_parser.h"
#include "vigente/wording_status.h"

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
    if (!e.NCM.empty() && !rolvane::PareceCodigoNCM(e.NCM))
      ++mantidas;
    if (i > 0) {
      const int c = rolvane::CompareOrdinal(entradas[i - 1].CEST, e.CEST);
      Check(c < 0 || (c == 0 && rolvane::CompareOrdinal(entradas[i - 1].NCM, e.NCM) <= 0));
    }
  }
  // Every entry kept as written was warned about.
  Check(mantidas <= leitura.Avisos().size());

  // The history holds every wording, the table in force among them; each status is the one
  // its dates give on the reference date.
  const rolvane::THistorico historico = leitura.Historico();
  Check(historico.size() >= entradas.size());
  for (const rolvane::TLinhaHistorico& l : historico) {
    Check(l.Inicio.empty() || rolvane::LerDataISO(rolvane::TextToUtf8(l.Inicio)));
    Check(l.Fim.empty() || rolvane::LerDataISO(rolvane::TextToUtf8(l.Fim)));
  }
  for (const rolvane::TRedacao& w : leitura.Redacoes())
    Check(rolvane::SituacaoEm(w, leitura.Referencia()) == w.Situacao);
  Check(leitura
            .AlteracoesDesde(
                rolvane::TData{std::chrono::year(2015), std::chrono::month(1), std::chrono::day(1)})
            .size() <= historico.size());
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

// The bytes as the text of a note row above one data row, kept a paragraph's text.
void ReadAsNote(std::string_view bytes) {
  std::string nota;
  for (const char c : bytes) {
    if (c == '<')
      nota += "&lt;";
    else if (c == '&')
      nota += "&amp;";
    else
      nota += c;
  }
  const std::string pagina =
      "<table><tr><td colspan=\"4\"><p class=\"A8-1Remissao\">" + nota +
      "</p></td></tr><tr><td>2.0</td><td>17.002.00</td><td>1905.31.00</td><td>Biscoitos</td>"
      "</tr></table>";
  rolvane::TLeituraVigente leitura;
  leitura.SetAceitaVazia(true);
  leitura.LerTexto(rolvane::Utf8ToText(pagina));
  Check(leitura.Redacoes().size() == 1);
  const rolvane::TRedacao& w = leitura.Redacoes().front();
  Check(w.CEST == u"17.002.00" && w.ItemTexto == u"2.0");
  Check(rolvane::SituacaoEm(w, leitura.Referencia()) == w.Situacao);
  Check((w.Situacao == rolvane::TSituacao::Vigente) == (leitura.Entradas().size() == 1));

  const rolvane::TNota lida = rolvane::LerNota(rolvane::Utf8ToText(bytes));
  for (const rolvane::TFaixaItens& faixa : lida.Itens)
    Check(faixa.De <= faixa.Ate);
  Check(!lida.Inicio || lida.Inicio->ok());
  Check(!lida.Fim || lida.Fim->ok());
  Check(lida.Ato.empty() || lida.Ato.rfind(u"Conv. ICMS ", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Text pagina = rolvane::Utf8ToText(bytes);
  Read(pagina, false);
  Read(pagina, true);
  ReadAsNote(bytes);
  return 0;
}
