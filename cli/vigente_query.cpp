/*
 * Runs the queries on the table in force: sets up a reader from the options, reads the page, sends
 * the warnings to the error stream and hands the result on. LerPaginaVigente does the reading and
 * the warnings, and LerComRelatorio adds the report for both queries. LerTabelaVigente returns the
 * list and leaves committing the report to its caller, while ConsultarHistoricoVigente writes and
 * confirms the result itself, then commits the report. An exception on the way therefore leaves
 * the report uncommitted.
 */
#include "cli/vigente_query.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "cli/cli_error.h"
#include "cli/page_input.h"
#include "cli/result.h"
#include "core/encoding.h"
#include "core/quoted_name.h"
#include "output/report_file.h"

namespace rolvane::cli {
namespace {

// "2 notas sem item, 1 linha repetida": the kinds of slips found, with their counts.
std::string Resumo(const TRelatorioLeitura& r) {
  // Each row pairs a count with its singular and plural wording; kinds with a count of zero are
  // left out, so a page with no slips gives an empty text and no summary line. The order here is
  // the order of the printed summary.
  const struct {
    size_t n;
    const char* um;
    const char* varios;
  } partes[] = {
      {r.NotasSemItem.size(), "nota sem item", "notas sem item"},
      {r.AnterioresComoAtuais.size(), "redação anterior impressa como atual",
       "redações anteriores impressas como atuais"},
      {r.NotasDeOutroItem.size(), "nota que nomeia outro item", "notas que nomeiam outro item"},
      {r.LinhasRepetidas.size(), "linha repetida", "linhas repetidas"},
      {r.ParesComTextosDiferentes.size(), "par CEST e NCM em vigor com dois textos",
       "pares CEST e NCM em vigor com dois textos"},
      {r.LinhasIgnoradas.size(), "linha ignorada", "linhas ignoradas"},
  };
  std::string texto;
  for (const auto& p : partes) {
    if (p.n == 0)
      continue;
    texto += texto.empty() ? "" : ", ";
    texto += std::to_string(p.n) + " " + (p.n == 1 ? p.um : p.varios);
  }
  return texto;
}

}  // namespace

void LerPaginaVigente(TLeituraVigente& leitura, const Opcoes& opcoes, std::ostream& err,
                      const CliEnvironment& environment,
                      const std::function<bool(const TAchado&)>& calar) {
  // The reader is configured in full before either kind of reading starts.
  leitura.SetEstrito(opcoes.estrito);
  leitura.SetAceitaVazia(true);
  leitura.SetReferencia(opcoes.referencia);
  leitura.SetComHistorico(opcoes.ComHistorico());
  // A given input wins over a URL, which is then not looked at. Without either, Ler runs with the
  // address the reader already has.
  if (opcoes.input) {
    TBytesDaPagina pagina = LerBytesDaPagina(*opcoes.input, environment.input, opcoes.charset);
    leitura.LerBytes(pagina.bytes, pagina.utf8);
  } else {
    if (opcoes.url)
      leitura.SetURL(Utf8ToText(*opcoes.url));
    leitura.Ler();
  }
  std::string avisos;
  // One warning for each NCM entry kept as written, in the same order.
  const std::vector<TAchado>& comoEscritos = leitura.Relatorio().NCMsComoEscritos;
  for (size_t i = 0; i < leitura.Avisos().size(); ++i) {
    // The first warnings pair up by index with comoEscritos, so `calar` can judge warning i by
    // finding i. Warnings past the end of that list have no such finding and are printed in any
    // case. This holds only while the reader adds the NCM warnings first.
    if (calar && i < comoEscritos.size() && calar(comoEscritos[i]))
      continue;
    const Text& aviso = leitura.Avisos()[i];
    avisos += kPrograma;
    avisos += ": aviso: ";
    avisos += TextToUtf8(aviso);
    avisos += '\n';
  }
  const std::string resumo = Resumo(leitura.Relatorio());
  if (!resumo.empty()) {
    // The summary points to the report file when there is one, and otherwise to the option that
    // would write it.
    avisos += std::string(kPrograma) + ": aviso: a página tem " + resumo + " (" +
              (opcoes.relatorio ? "veja " + QuotedName(*opcoes.relatorio)
                                : std::string("--relatorio ARQUIVO lista cada um")) +
              ")\n";
  }
  // The warnings go out in one piece, flushed before any result is written.
  err << avisos << std::flush;
}

namespace {

// Reads the page into `leitura` and writes its report into `relatorio`, readied but not yet
// in place.
void LerComRelatorio(TLeituraVigente& leitura, const Opcoes& opcoes, output::Destino* relatorio,
                     std::ostream& err, const CliEnvironment& environment) {
  LerPaginaVigente(leitura, opcoes, err, environment);
  if (relatorio != nullptr)
    output::GravarRelatorio(leitura.Relatorio(), *relatorio);
}

}  // namespace

TListaEntradas LerTabelaVigente(const Opcoes& opcoes, output::Destino* relatorio, std::ostream& err,
                                const CliEnvironment& environment,
                                const DownloadSettings& download) {
  TLeituraVigente leitura(download);
  LerComRelatorio(leitura, opcoes, relatorio, err, environment);
  return leitura.TomarLista(opcoes.segmento);
}

// The count is checked before anything reaches `saida`. Without --historico,
// opcoes.alteracoesDesde must hold a date, as it is dereferenced unchecked.
int ConsultarHistoricoVigente(const Opcoes& opcoes, output::TSaida& saida,
                              output::Destino* relatorio, std::ostream& err,
                              const CliEnvironment& environment, const DownloadSettings& download) {
  TLeituraVigente leitura(download);
  LerComRelatorio(leitura, opcoes, relatorio, err, environment);
  if (opcoes.historico) {
    const THistorico linhas = leitura.Historico();
    // For the full history the minimum applies to the very lines about to be written.
    ConferirQuantidade(linhas.size(), opcoes.minEntradas);
    saida.GravarHistorico(linhas);
  } else {
    // No change since the last load is a normal night: the guard is on the page's table.
    ConferirQuantidade(leitura.QuantidadeEmVigor(), opcoes.minEntradas);
    saida.GravarHistorico(leitura.AlteracoesDesde(*opcoes.alteracoesDesde));
  }
  // The result is confirmed first: if that throws, the report is not committed and cannot describe
  // a result that was never put in place.
  saida.Confirmar();
  if (relatorio != nullptr)
    relatorio->Commit();
  return kSaidaSucesso;
}

}  // namespace rolvane::cli
