/*
 * Words the failures of a download for the user, in Portuguese. TransportErrorText starts from
 * curl's code and uses the system's error number or curl's own detail where the code alone says
 * too little. The other functions give the texts of failures found while reading an answer,
 * following a redirect or checking an address. Reason adds a detail in brackets, and adds nothing
 * when there is none.
 */
#include "net/http_transport_error.h"

#include <curl/curl.h>

#include <cerrno>
#include <string_view>

namespace rolvane::http {
namespace {

bool Refused(long osError) {
#ifdef _WIN32
  // Windows sockets report their own error numbers, which differ from the errno constants, so
  // ECONNREFUSED would not match here.
  return osError == 10061;  // WSAECONNREFUSED
#else
  return osError == ECONNREFUSED;
#endif
}

// curl's detail after its own prefix, for the reason in brackets.
std::string Reason(std::string_view detail, std::string_view prefix) {
  // "SSL certificate problem: certificate has expired" becomes " (certificate has expired)". An
  // empty prefix matches and removes nothing, which callers use to keep the whole detail.
  if (detail.substr(0, prefix.size()) == prefix)
    detail.remove_prefix(prefix.size());
  return detail.empty() ? std::string() : " (" + std::string(detail) + ")";
}

}  // namespace

std::string TransportErrorText(int curlCode, const TransportFacts& facts) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Servidor não encontrado: o nome do host não foi resolvido";
    case CURLE_COULDNT_CONNECT:
      // curl gives one code for every failed connect, so only the system's number tells a refusal
      // from the rest.
      return Refused(facts.osError) ? "Conexão recusada pelo servidor"
                                    : "Não foi possível conectar ao servidor";
    case CURLE_OPERATION_TIMEDOUT:
      return "Tempo esgotado esperando o servidor";
    case CURLE_PEER_FAILED_VERIFICATION:
      // curl checks the host name itself, after OpenSSL has trusted the chain.
      if (facts.curlDetail.find("subject name") != std::string::npos)
        return "O certificado do servidor é de outro host";
      return "Certificado do servidor não confiável" +
             Reason(facts.curlDetail, "SSL certificate problem: ");
    case CURLE_SSL_CONNECT_ERROR:
      return "Falha no handshake TLS" + Reason(facts.curlDetail, "");
    case CURLE_PARTIAL_FILE:
      return "Transferência interrompida antes do fim";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "Transferência interrompida: a conexão caiu" + Reason(facts.curlDetail, "");
    case CURLE_GOT_NOTHING:
      return "O servidor fechou a conexão sem responder";
    default:
      // The detail is more specific, so curl's general text for the code serves only when the
      // detail is empty.
      return facts.curlDetail.empty() ? curl_easy_strerror(static_cast<CURLcode>(curlCode))
                                      : facts.curlDetail;
  }
}

std::string HeadTooLargeText(size_t limit) {
  return "Resposta inválida: cabeçalho maior que " + std::to_string(limit) + " bytes";
}

std::string BodyTooLargeText(size_t limit) {
  return "Resposta maior que " + std::to_string(limit) + " bytes";
}

std::string AnswerTooLargeText(size_t limit) {
  // Unlike BodyTooLargeText, this names a size that includes the chunked coding itself.
  return "Resposta maior que " + std::to_string(limit) + " bytes com a codificação chunked";
}

std::string InvalidContentLengthText() {
  return "Resposta inválida: Content-Length não é um número decimal válido";
}

std::string ConflictingContentLengthText() {
  return "Resposta inválida: Content-Length com valores diferentes";
}

std::string MalformedStatusLineText() {
  return "Resposta inválida: linha de status sem código de três dígitos";
}

std::string InvalidChunkedText() {
  return "Transferência interrompida: codificação chunked inválida";
}

std::string TlsTruncationText() {
  // TLS ends a connection with close_notify; without it, a finished answer cannot be told from one
  // cut short.
  return "Transferência interrompida: a conexão TLS terminou sem close_notify";
}

std::string DeadlineText(long milliseconds) {
  // Integer division drops the fraction: 90500 milliseconds read as 90 s.
  return "Tempo esgotado: o download passou do prazo de " + std::to_string(milliseconds / 1000) +
         " s";
}

std::string RefusedDowngradeText() {
  return "Redirecionamento recusado: de https para http";
}

std::string RefusedSchemeText(const std::string& scheme) {
  return "Redirecionamento recusado: o esquema \"" + scheme + "\" não é http nem https";
}

std::string InvalidAddressText(const std::string& detail) {
  return "Endereço inválido" + Reason(detail, "");
}

}  // namespace rolvane::http
