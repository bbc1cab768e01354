// The page download: one blocking HTTP/1.0 GET that follows redirects and gives the body's
// bytes with the charset they read in, or raises EACBrHTTPError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/bounds.h"
#include "core/errors.h"
#include "core/page_text.h"
#include "core/text_ops.h"
#include "net/http_body.h"
#include "platform/file_read.h"

namespace rolvane {

// Everything a download depends on, handed to it whole: the download reads nothing of the
// process's. The defaults are the window's.
struct DownloadSettings {
  // Bounds each attempt as a whole, its connections and redirects included; zero is none.
  std::chrono::milliseconds deadline{0};
  // Reads the body so, whatever the server declares.
  http::BodyCharset charset = http::BodyCharset::kDeclared;
  // Attempts in all of a download that fails in a way another attempt may not meet
  // (ValeTentarDeNovo), EsperaAntes apart.
  int tries = 1;
  // Waits between attempts; null sleeps.
  std::function<void(std::chrono::seconds)> wait;
  // Told of each failed attempt that another one follows, and of the wait before it.
  std::function<void(int attempt, int tries, std::chrono::seconds wait, const EACBrHTTPError&)>
      retrying;
  // Told true when HTTPGet starts and false when it ends, also on failure; the window shows
  // the hourglass with it.
  std::function<void(bool busy)> busy;
  // Told the body bytes received so far and the total (-1 when unknown) while downloading.
  std::function<void(int64_t received, int64_t total)> progress;

  // A broken or hostile server ends the download with an error instead of taking all
  // memory or time.
  size_t bodyLimit = kMaxBytesDaPagina;
  // The head's bound, a chunked body's trailer included.
  size_t headLimit = kMaxBytesDoCabecalho;
  // Each wait for response data.
  std::chrono::milliseconds waitLimit{90000};
  // A PEM authority trusted for HTTPS besides the system's; empty for none.
  std::string trustedAuthority;
  // Where each connection's socket, not yet connected, comes from instead of curl; a
  // negative value fails the connect. Null for curl's own.
  std::function<std::intptr_t()> socketSource;
};

// A failure that another attempt may not meet: one of the transport (the connection, TLS, a
// time-out, an answer cut short) or a 5xx status. A malformed address stays malformed, and
// a refused redirect stays refused.
bool ValeTentarDeNovo(const EACBrHTTPError& falha);
// The wait before attempt `tentativa` (2, 3, ...): 30 s, then twice the wait before.
std::chrono::seconds EsperaAntes(int tentativa);

class TACBrHTTP {
 public:
  explicit TACBrHTTP(DownloadSettings settings = {});
  ~TACBrHTTP();
  TACBrHTTP(const TACBrHTTP&) = delete;
  TACBrHTTP& operator=(const TACBrHTTP&) = delete;

  void HTTPGet(const Text& url);

  // The last answer's body as it came, chunked coding undone (after a failure, the start
  // that its message quotes), and whether it reads as UTF-8: the charset it declared, a
  // byte order mark, or the settings decided.
  std::string_view Body() const { return FBody.View(); }
  bool Utf8() const { return FUtf8; }
  // The bytes the page's text is read from.
  TBytesDoTexto Texto() const { return BytesDoTexto(FBody.View(), FUtf8); }
  // Hands the body over, leaving none, for a reader that rewrites it where it lies.
  platform::ByteBuffer TakeBody() { return std::move(FBody); }
  // The body as lines of text, decoded on each call; the readers take Texto instead.
  TextList RespHTTP() const;

 private:
  void Attempt(const Text& url);

  DownloadSettings FSettings;
  platform::ByteBuffer FBody;
  bool FUtf8 = false;
};

}  // namespace rolvane
