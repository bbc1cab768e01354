// RunCli: the arguments read, the query run, its result written, every failure turned into
// its message and exit status.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <thread>
#include <variant>

#include "cli/cli.h"
#include "cli/cli_error.h"
#include "cli/conferir.h"
#include "cli/download_policy.h"
#include "cli/help_wrap.h"
#include "cli/load.h"
#include "cli/options.h"
#include "cli/output_places.h"
#include "cli/page_input.h"
#include "cli/progress.h"
#include "cli/result.h"
#include "cli/vigente_query.h"
#include "core/encoding.h"
#include "core/entries.h"
#include "core/error_text.h"
#include "core/errors.h"
#include "reading/leitura_cest.h"

namespace rolvane {
namespace {

using cli::kPrograma;
using cli::Opcoes;

// The threads a large page's rows are read on: what the machine offers, up to eight (more
// parts no longer paid in measurements).
unsigned LinhasDeExecucao() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// The entries written where the options say; returns the exit status.
int Terminar(const Opcoes& opcoes, output::TSaida& saida, const TEntradas& entradas,
             output::Destino* diferencas, output::Destino* relatorio, std::ostream& err) {
  cli::ConferirQuantidade(entradas.Count(), opcoes.minEntradas);
  if (!opcoes.ncm.empty())
    return cli::GravarNCM(opcoes, saida, entradas, relatorio, err);
  return cli::GravarTabela(opcoes, saida, entradas, diferencas, relatorio, err);
}

// Runs the query and writes its result; returns the exit status, throws what the query or
// the writing raises.
int Consultar(const Opcoes& opcoesLidas, std::ostream& out, std::ostream& err,
              const CliEnvironment& environment) {
  Opcoes opcoes = opcoesLidas;
  opcoes.texto.linhasDeExecucao = LinhasDeExecucao();
  if (!opcoes.conferir.empty())
    return cli::Conferir(opcoes, out, err, environment);
  const std::unique_ptr<output::TSaida> saida = cli::SaidaDasOpcoes(opcoes, out, err);
  cli::LinhaProgresso progresso(err, environment.errorIsTerminal);
  const DownloadSettings download = cli::AjustesDoDownload(opcoes, environment, err, progresso);
  // Looked at now, like --output, so that an unwritable place fails before the download.
  std::unique_ptr<output::Destino> diferencas;
  if (opcoes.diferencas)
    diferencas = output::DestinoArquivo(*opcoes.diferencas, cli::AvisosEm(err));
  std::unique_ptr<output::Destino> relatorio;
  if (opcoes.relatorio)
    relatorio = output::DestinoArquivo(*opcoes.relatorio, cli::AvisosEm(err));

  if (opcoes.vigente) {
    if (opcoes.ComHistorico())
      return cli::ConsultarHistoricoVigente(opcoes, *saida, relatorio.get(), err, environment,
                                            download);
    const TListaEntradas entradas =
        cli::LerTabelaVigente(opcoes, relatorio.get(), err, environment, download);
    return Terminar(opcoes, *saida, entradas, diferencas.get(), relatorio.get(), err);
  }

  const auto lida = std::make_shared<TLeituraCEST>(download);
  TLeituraCEST& leitura = *lida;
  if (opcoes.input) {
    // The saved page is decoded as it is read, never held whole as text.
    const cli::TBytesDaPagina pagina =
        cli::LerBytesDaPagina(*opcoes.input, environment.input, opcoes.charset, LinhasDeExecucao());
    leitura.LerBytes(pagina.Texto(), LinhasDeExecucao());
  } else {
    if (opcoes.url)
      leitura.SetURL(Utf8ToText(*opcoes.url));
    leitura.Ler(LinhasDeExecucao());
  }

  const TEntradasDoLeitor entradas(leitura.Itens());
  const int status = Terminar(opcoes, *saida, entradas, diferencas.get(), relatorio.get(), err);
  if (environment.guardarAteOFim)
    environment.guardarAteOFim(lida);
  return status;
}

// --odbc without a value: the connection string from the environment.
void ConexaoDoAmbiente(Opcoes& opcoes, const CliEnvironment& environment) {
  if (!opcoes.odbcDoAmbiente)
    return;
  if (!environment.odbc) {
    throw cli::UsageError(
        "--odbc sem valor lê a cadeia de conexão da variável ROLVANE_ODBC, que não está "
        "definida");
  }
  if (environment.odbc->empty()) {
    throw cli::UsageError(
        "--odbc sem valor lê a cadeia de conexão da variável ROLVANE_ODBC, que está vazia");
  }
  opcoes.odbc = cli::ConexaoODBC(*environment.odbc, "ROLVANE_ODBC");
}

// Messages go out with LF line ends, whatever the server's answer they quote used.
void EscreverErro(std::ostream& err, std::string texto) {
  std::string lf;
  lf.reserve(texto.size() + 1);
  for (size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n')
      continue;
    lf += texto[i];
  }
  if (lf.empty() || (lf.back() != '\n' && lf.back() != '\r'))
    lf += '\n';
  err << lf << std::flush;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
  Opcoes opcoes;
  try {
    auto lidos = cli::LerArgumentos(args);
    if (auto* encerrar = std::get_if<cli::Encerrar>(&lidos)) {
      out << cli::WrapHelp(encerrar->texto, environment.outputColumns) << std::flush;
      return out ? kSaidaSucesso : kSaidaFalha;
    }
    opcoes = std::get<Opcoes>(std::move(lidos));
    ConexaoDoAmbiente(opcoes, environment);
    cli::ConferirArquivosDistintos(opcoes);
  } catch (const cli::UsageError& e) {
    err << kPrograma << ": " << e.what() << "\nUse '" << kPrograma
        << " --help' para ver as opções.\n"
        << std::flush;
    return kSaidaUso;
  }

  try {
    return Consultar(opcoes, out, err, environment);
  } catch (const Exception& e) {
    // Exactly what the window's error box shows, then the entry it failed on, if known.
    EscreverErro(err, TextToUtf8(TextoDoErro(e.Message())));
    if (const auto& entrada = e.Entrada()) {
      EscreverErro(
          err, "CEST " + TextToUtf8(entrada->CEST) + ", NCM \"" + TextToUtf8(entrada->NCM) + "\"");
    }
  } catch (const EFalhaError& e) {
    EscreverErro(err, std::string(kPrograma) + ": " + e.what());
  } catch (const platform::FileError& e) {
    EscreverErro(err, std::string(kPrograma) + ": " + cli::MensagemDeArquivo(e));
  } catch (const std::bad_alloc&) {
    EscreverErro(err, std::string(kPrograma) + ": memória insuficiente");
  } catch (const std::exception& e) {
    EscreverErro(err, std::string(kPrograma) + ": " + e.what());
  }
  return kSaidaFalha;
}

}  // namespace rolvane
