// How the command line downloads: the options that bound and decode each download, and the
// retries of one that failed in a way that may pass.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>

#include "cli/options.h"
#include "core/errors.h"

namespace rolvane::cli {

// While it lives, every download takes --prazo and --charset; the destructor restores the
// window's defaults.
class OpcoesDoDownload {
 public:
  explicit OpcoesDoDownload(const Opcoes& opcoes);
  ~OpcoesDoDownload();
  OpcoesDoDownload(const OpcoesDoDownload&) = delete;
  OpcoesDoDownload& operator=(const OpcoesDoDownload&) = delete;
};

// A failure that another attempt may not meet: one of the transport (the connection, TLS, a
// time-out, an answer cut short) or a 5xx status. A malformed address stays malformed.
bool ValeTentarDeNovo(const EACBrHTTPError& falha);

// The wait before attempt `tentativa` (2, 3, ...): 30 s, then twice the wait before.
std::chrono::seconds EsperaAntes(int tentativa);

using Esperar = std::function<void(std::chrono::seconds)>;

// Runs `baixar` up to `tentativas` times in all while it fails with ValeTentarDeNovo,
// waiting EsperaAntes between attempts and reporting each failed attempt on `err`; the last
// failure leaves it as it came.
void ComTentativas(int tentativas, std::ostream& err, const Esperar& esperar,
                   const std::function<void()>& baixar);

}  // namespace rolvane::cli
