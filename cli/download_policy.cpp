/*
 * Builds the settings of a download by laying the command line's options over a copy of the
 * environment's, and ties its callbacks to the progress line and the error stream. A failed
 * attempt is reported with the head of its message only.
 */
#include "cli/download_policy.h"

#include <ostream>
#include <string>

#include "cli/cli_error.h"
#include "core/encoding.h"

namespace rolvane::cli {
namespace {

http::BodyCharset CharsetDoCorpo(const std::optional<TCharset>& charset) {
  if (!charset)
    return http::BodyCharset::kDeclared;
  return *charset == TCharset::Utf8 ? http::BodyCharset::kUtf8 : http::BodyCharset::kWindows1252;
}

// The message's labelled lines (status, transport error, address), without the answer.
std::string Cabeca(const Text& mensagem) {
  std::string texto = TextToUtf8(mensagem);
  // Cuts at the first blank line, or keeps everything when there is none. This must precede the
  // removal of the carriage returns, which the searched mark contains.
  texto = texto.substr(0, texto.find("\r\n\r\n"));
  std::string lf;
  for (const char c : texto) {
    if (c != '\r')
      lf += c;
  }
  return lf;
}

}  // namespace

DownloadSettings AjustesDoDownload(const Opcoes& opcoes, const CliEnvironment& environment,
                                   std::ostream& err, LinhaProgresso& progresso) {
  DownloadSettings settings = environment.download;
  settings.deadline = std::chrono::seconds(opcoes.prazoSegundos);
  settings.charset = CharsetDoCorpo(opcoes.charset);
  settings.tries = opcoes.tentativas;
  settings.wait = environment.esperar;
  // Replaces the environment's own callback, as do the two below. `err` is held by reference and
  // must also outlive the downloads.
  settings.retrying = [&err, &progresso](int tentativa, int tentativas, std::chrono::seconds espera,
                                         const EACBrHTTPError& falha) {
    // Otherwise the message would start on the progress line's row.
    progresso.Apagar();
    err << kPrograma << ": a tentativa " << tentativa << " de " << tentativas
        << " falhou; outra em " << espera.count() << " s:\n"
        << Cabeca(falha.Message()) << "\n"
        << std::flush;
  };
  settings.progress = [&progresso](int64_t received, int64_t total) {
    progresso.Mostrar(received, total);
  };
  // The line goes when the download ends, before any message of the reading.
  settings.busy = [&progresso](bool busy) {
    if (!busy)
      progresso.Apagar();
  };
  return settings;
}

}  // namespace rolvane::cli
