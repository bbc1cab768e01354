#include "cli/download_policy.h"

#include <ostream>
#include <string>
#include <thread>

#include "cli/cli_error.h"
#include "core/encoding.h"
#include "net/http.h"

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
  texto = texto.substr(0, texto.find("\r\n\r\n"));
  std::string lf;
  for (const char c : texto) {
    if (c != '\r')
      lf += c;
  }
  return lf;
}

}  // namespace

OpcoesDoDownload::OpcoesDoDownload(const Opcoes& opcoes) {
  DownloadOptions options;
  options.deadline = std::chrono::seconds(opcoes.prazoSegundos);
  options.charset = CharsetDoCorpo(opcoes.charset);
  TACBrHTTP::SetOptions(options);
}

OpcoesDoDownload::~OpcoesDoDownload() {
  TACBrHTTP::SetOptions(DownloadOptions{});
}

bool ValeTentarDeNovo(const EACBrHTTPError& falha) {
  constexpr long kEnderecoInvalido = 3;  // curl's CURLE_URL_MALFORMAT
  if (falha.SocketError() != 0)
    return falha.SocketError() != kEnderecoInvalido;
  return falha.Status() >= 500 && falha.Status() <= 599;
}

std::chrono::seconds EsperaAntes(int tentativa) {
  return std::chrono::seconds(30) * (int64_t{1} << std::max(0, tentativa - 2));
}

void ComTentativas(int tentativas, std::ostream& err, const Esperar& esperar,
                   const std::function<void()>& baixar) {
  for (int tentativa = 1;; ++tentativa) {
    try {
      baixar();
      return;
    } catch (const EACBrHTTPError& falha) {
      if (tentativa >= tentativas || !ValeTentarDeNovo(falha))
        throw;
      const std::chrono::seconds espera = EsperaAntes(tentativa + 1);
      err << kPrograma << ": a tentativa " << tentativa << " de " << tentativas
          << " falhou; outra em " << espera.count() << " s:\n"
          << Cabeca(falha.Message()) << "\n"
          << std::flush;
      if (esperar) {
        esperar(espera);
      } else {
        std::this_thread::sleep_for(espera);
      }
    }
  }
}

}  // namespace rolvane::cli
