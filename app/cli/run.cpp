// RunCli: the arguments read, the query run, its result written, every failure turned into
// its message and exit status.
#include <memory>
#include <new>
#include <ostream>
#include <variant>

#include "cli.h"
#include "cli_error.h"
#include "encoding.h"
#include "error_text.h"
#include "errors.h"
#include "formats.h"
#include "leitura_cest.h"
#include "options.h"
#include "page_input.h"
#include "progress.h"
#include "sink.h"

namespace rolvane {
namespace {

using cli::CliError;
using cli::kPrograma;
using cli::Opcoes;

// Runs the query and writes its lines; throws what the query or the writing raises.
void Consultar(const Opcoes& opcoes, std::ostream& out, std::ostream& err,
               const CliEnvironment& environment) {
  // The target file is prepared first, so an unwritable place fails before the download.
  std::unique_ptr<cli::Destino> destino =
      opcoes.output ? cli::DestinoArquivo(*opcoes.output) : cli::DestinoStream(out);

  TLeituraCEST leitura;
  if (opcoes.input) {
    const cli::TPagina pagina = cli::LerPagina(*opcoes.input, environment.input);
    leitura.LerTexto(pagina.View());
  } else {
    if (opcoes.url)
      leitura.SetURL(Utf8ToText(*opcoes.url));
    cli::LinhaProgresso progresso(err, environment.errorIsTerminal);
    leitura.Ler();
  }

  EscreverResultadoUtf8(leitura.Itens(), opcoes.forma,
                        [&](std::string_view bytes) { destino->Write(bytes); });
  destino->Commit();
}

void EscreverErro(std::ostream& err, std::string texto) {
  if (texto.empty() || (texto.back() != '\n' && texto.back() != '\r'))
    texto += '\n';
  err << texto << std::flush;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
  Opcoes opcoes;
  try {
    auto lidos = cli::LerArgumentos(args);
    if (auto* encerrar = std::get_if<cli::Encerrar>(&lidos)) {
      out << encerrar->texto << std::flush;
      return out ? kSaidaSucesso : kSaidaFalha;
    }
    opcoes = std::get<Opcoes>(std::move(lidos));
  } catch (const cli::UsageError& e) {
    err << kPrograma << ": " << e.what() << "\nUse '" << kPrograma
        << " --help' para ver as opções.\n"
        << std::flush;
    return kSaidaUso;
  }

  try {
    Consultar(opcoes, out, err, environment);
    return kSaidaSucesso;
  } catch (const Exception& e) {
    // Exactly what the window's error box shows.
    EscreverErro(err, TextToUtf8(TextoDoErro(e.Message())));
  } catch (const CliError& e) {
    EscreverErro(err, e.what());
  } catch (const platform::FileError& e) {
    EscreverErro(err, cli::MensagemDeArquivo(e));
  } catch (const std::bad_alloc&) {
    EscreverErro(err, std::string(kPrograma) + ": memória insuficiente");
  } catch (const std::exception& e) {
    EscreverErro(err, std::string(kPrograma) + ": " + e.what());
  }
  return kSaidaFalha;
}

}  // namespace rolvane
