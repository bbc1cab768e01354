/*
 * Runs the check of the user's files against the table's history, from opening the destination to
 * the exit status. The page is read and indexed first; then the walk calls back for each report
 * line, warning and progress step, and the lines go either to a workbook or to a text writer, both
 * ending in the same destination. The walk's totals give the summary sentence and decide the
 * status. The progress bar shares the error stream with the messages, so it has to be gone before
 * the summary is written.
 */
#include "cli/conferir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "cli/cli_error.h"
#include "cli/progress.h"
#include "cli/result.h"
#include "cli/vigente_query.h"
#include "conferencia/cobertura.h"
#include "conferencia/percurso.h"
#include "output/destino.h"
#include "output/report_lines.h"
#include "output/saida_xlsx.h"
#include "platform/processors.h"
#include "vigente/leitura_vigente.h"

namespace rolvane::cli {
namespace {

using conferencia::TSituacaoItem;

// "1 204" in the summary's way: a thin gap every three digits.
std::string Numero(size_t n) {
  std::string agrupado = Agrupado(static_cast<int64_t>(n));
  std::replace(agrupado.begin(), agrupado.end(), '.', ' ');
  return agrupado;
}

std::string Plural(size_t n, const char* um, const char* varios) {
  // Only 1 takes the singular; zero reads "0 notas".
  return Numero(n) + " " + (n == 1 ? um : varios);
}

// "1 204 notas, 9 871 itens: 9 702 ok, 120 sem CEST, ...".
std::string Resumo(const conferencia::TResumo& r) {
  std::string texto;
  auto parte = [&](const std::string& p) { texto += (texto.empty() ? "" : ", ") + p; };
  parte(Plural(r.notas, "nota", "notas"));
  if (r.catalogos > 0)
    parte(Plural(r.catalogos, "catálogo", "catálogos"));
  texto += ", " + Plural(r.itens, "item", "itens") + ":";
  // The order here is the order in the sentence. A situation without a row here would be left out
  // of the summary.
  const struct {
    TSituacaoItem s;
    const char* um;
    const char* varios;
  } partes[] = {
      {TSituacaoItem::Ok, "ok", "ok"},
      {TSituacaoItem::SemCest, "sem CEST", "sem CEST"},
      {TSituacaoItem::CestNaoCobreNcm, "CEST que não cobre o NCM", "CEST que não cobre o NCM"},
      {TSituacaoItem::CestForaDeVigor, "CEST fora de vigor", "CEST fora de vigor"},
      {TSituacaoItem::CestInexistente, "CEST inexistente", "CEST inexistentes"},
      {TSituacaoItem::EscalaNaoRelevante, "escala não relevante sem Anexo XXVII ou CNPJFab",
       "escala não relevante sem Anexo XXVII ou CNPJFab"},
      {TSituacaoItem::NcmInvalido, "NCM inválido", "NCM inválidos"},
  };
  bool primeira = true;
  for (const auto& p : partes) {
    const size_t n = r.porSituacao[static_cast<size_t>(p.s)];
    // Situations with no items are dropped, but "0 ok" is still said, so the colon before the list
    // has something after it.
    if (n == 0 && p.s != TSituacaoItem::Ok)
      continue;
    texto += primeira ? " " : ", ";
    primeira = false;
    texto += Plural(n, p.um, p.varios);
  }
  if (r.invalidos > 0)
    texto += "; " + Plural(r.invalidos, "arquivo inválido", "arquivos inválidos");
  if (r.ignorados > 0)
    texto += "; " + Plural(r.ignorados, "arquivo ignorado (nem XML, CSV, xlsx ou zip)",
                           "arquivos ignorados (nem XML, CSV, xlsx ou zip)");
  return texto;
}

std::string Duracao(double segundos) {
  // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1min00s", never "60s".
  // From an hour on the seconds are cut off: 3 725 gives "1h02min".
  const int64_t s = std::llround(segundos);
  if (s >= 3600)
    return std::to_string(s / 3600) + "h" + (s % 3600 / 60 < 10 ? "0" : "") +
           std::to_string(s % 3600 / 60) + "min";
  if (s >= 60)
    return std::to_string(s / 60) + "min" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) + "s";
  return std::to_string(s) + "s";
}

// The files' progress on a terminal: a bar, files per second and the time left, redrawn at
// most ten times a second, erased at the end.
class BarraDeArquivos {
 public:
  explicit BarraDeArquivos(std::ostream& err) : err_(err), inicio_(Relogio::now()) {}
  ~BarraDeArquivos() {
    // A width of 0 means nothing was drawn, and then nothing is written. Being in the destructor,
    // the erasing also happens when an exception leaves Conferir, before its message is printed.
    if (largura_ > 0)
      err_ << '\r' << std::string(largura_, ' ') << '\r' << std::flush;
  }
  BarraDeArquivos(const BarraDeArquivos&) = delete;
  BarraDeArquivos& operator=(const BarraDeArquivos&) = delete;

  void Mostrar(size_t feitos, size_t total) {
    const auto agora = Relogio::now();
    // The first call and the one that reaches the total are drawn whatever the time; only calls in
    // between are dropped when they come within 100 ms of the last drawing.
    if (largura_ > 0 && feitos < total && agora - ultima_ < std::chrono::milliseconds(100))
      return;
    ultima_ = agora;
    constexpr size_t kBarra = 24;
    // 30 of 120 files fill 30 * 24 / 120 = 6 of the 24 cells. An empty total shows a full bar
    // instead of dividing by zero.
    const size_t cheios = total == 0 ? kBarra : std::min(kBarra, feitos * kBarra / total);
    const double segundos = std::chrono::duration<double>(agora - inicio_).count();
    const double porSegundo = segundos > 0 ? static_cast<double>(feitos) / segundos : 0;
    // Built step by step, which also quiets a false -Wrestrict of GCC 12.
    std::string linha = "[";
    linha.append(cheios, '#');
    linha.append(kBarra - cheios, '.');
    linha += "] ";
    linha += Numero(feitos);
    linha += '/';
    linha += Numero(total);
    linha += " arquivos";
    // The rate is the average since the bar was made. With 600 of 1 000 files after 4 s it is
    // 150/s, and the 400 left take 2.67 s, shown as "3s". A rate of 0 leaves this part out, as the
    // time left divides by it. The inner min keeps the unsigned subtraction from wrapping if
    // `feitos` passes `total`.
    if (porSegundo > 0) {
      linha += ", " + Numero(static_cast<size_t>(std::llround(porSegundo))) + "/s, faltam " +
               Duracao(static_cast<double>(total - std::min(total, feitos)) / porSegundo);
    }
    // The size is taken before the padding. A line of 60 after one of 64 gets 4 blanks, which
    // cover the tail of the longer one; `largura_` keeps the widest so far for the destructor.
    // Bytes serve as columns because the line is plain ASCII.
    const size_t tamanho = linha.size();
    if (tamanho < largura_)
      linha.append(largura_ - tamanho, ' ');
    largura_ = std::max(largura_, tamanho);
    err_ << '\r' << linha << std::flush;
  }

 private:
  using Relogio = std::chrono::steady_clock;
  std::ostream& err_;
  Relogio::time_point inicio_;
  Relogio::time_point ultima_{};
  size_t largura_ = 0;
};

}  // namespace

int Conferir(const Opcoes& opcoes, std::ostream& out, std::ostream& err,
             const CliEnvironment& environment) {
  // Looked at now, so that an unwritable place fails before the download.
  const std::unique_ptr<output::Destino> destino =
      opcoes.output ? output::DestinoArquivo(*opcoes.output, AvisosEm(err))
                    : output::DestinoStream(out);
  TLeituraVigente leitura;
  // An entry marked "(parte)" that the table keeps as written is read here as candidates for
  // the codes it names: its warning would only be noise.
  LerPaginaVigente(leitura, opcoes, err, environment, [](const TAchado& entrada) {
    return conferencia::EntradaLidaComoParcial(entrada.Texto);
  });
  // A page without a table would find every item ok.
  ConferirQuantidade(leitura.Entradas().size(), 1);
  const conferencia::TIndiceCobertura indice(leitura);

  // The workbook writes into the destino at its end, the text forms as they go.
  std::unique_ptr<output::TPlanilhaDeLinhas> planilha;
  // Exactly one of the two is made, and the line callback and the ending below choose by whether
  // `planilha` is set.
  std::unique_ptr<output::TEscritorRelatorio> escritor;
  if (opcoes.xlsx) {
    static constexpr double kLarguras[] = {40, 46, 6, 11, 14, 40, 10, 10, 20, 24, 60};
    planilha = std::make_unique<output::TPlanilhaDeLinhas>(conferencia::kCamposConferencia,
                                                           kLarguras, "Conferencia", *destino);
  } else {
    escritor = std::make_unique<output::TEscritorRelatorio>(
        conferencia::kCamposConferencia, opcoes.texto,
        [&](std::string_view bytes) { destino->Write(bytes); });
  }
  conferencia::TOpcoesPercurso percurso;
  percurso.dataCatalogo = opcoes.referencia;
  // One reader per processor the process may use: more only take turns with each other and
  // with the walk.
  percurso.linhasDeExecucao = platform::ProcessorsAvailable();
  std::unique_ptr<BarraDeArquivos> barra;
  if (environment.errorIsTerminal)
    barra = std::make_unique<BarraDeArquivos>(err);
  conferencia::TRetornos retornos;
  retornos.linha = [&](const conferencia::TLinhaConferencia& l) {
    // The filter drops the line from the report only: the summary and the exit status come from
    // the walk's own totals.
    if (opcoes.soDivergencias && l.situacao == TSituacaoItem::Ok)
      return;
    const auto campos = conferencia::CamposDe(l);
    if (planilha)
      planilha->Linha(campos);
    else
      escritor->Linha(campos);
  };
  retornos.aviso = [&](const std::string& arquivo, const std::string& aviso) {
    err << kPrograma << ": aviso: " << arquivo << ": " << aviso << '\n';
  };
  if (barra)
    retornos.progresso = [&](size_t feitos, size_t total) { barra->Mostrar(feitos, total); };
  const conferencia::TResumo resumo =
      conferencia::Conferir(opcoes.conferir, indice, percurso, retornos);
  // Erases the bar now, as the summary would otherwise start on its row.
  barra.reset();
  if (planilha) {
    planilha->Fim();
  } else {
    // Fim comes before Commit so that whatever it still hands to the destination is committed too.
    // If the walk throws, Commit is not reached.
    escritor->Fim();
    destino->Commit();
  }
  err << kPrograma << ": " << Resumo(resumo) << '\n' << std::flush;
  const size_t ok = resumo.porSituacao[static_cast<size_t>(TSituacaoItem::Ok)];
  // An invalid file denies success even when every item read is ok; ignored files do not count.
  // With no items and no invalid files, 0 == 0 gives success.
  return ok == resumo.itens && resumo.invalidos == 0 ? kSaidaSucesso : kSaidaDivergencias;
}

}  // namespace rolvane::cli
