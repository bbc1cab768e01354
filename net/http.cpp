#include "net/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ascii.h"
#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/page_text.h"
#include "net/http_address.h"
#include "net/http_body.h"
#include "net/http_bytes.h"
#include "net/http_chunked.h"
#include "net/http_cookies.h"
#include "net/http_failure.h"
#include "net/http_head.h"
#include "net/http_transport_error.h"
#include "platform/socket_wait.h"

namespace rolvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kTimeoutMs = 90000;
constexpr int kMaxRedirects = 11;
// What of an oversized body is decoded, only to quote its start in the message.
constexpr size_t kQuotedPrefix = size_t{64} << 10;

void EnsureCurl() {
  // curl requires its global set-up once per process before any handle, and it is not
  // thread-safe: once, whichever thread comes first. The one process-wide state of the
  // download, and it is curl's, not ours.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct BusyScope {
  explicit BusyScope(const std::function<void(bool)>& hook) : hook_(hook) {
    if (hook_)
      hook_(true);
  }
  ~BusyScope() {
    if (hook_)
      hook_(false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  const std::function<void(bool)>& hook_;
};

// The end of the whole download, when the command line set one.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds span) : span_(span) {
    if (span.count() > 0)
      end_ = Clock::now() + span;
  }
  bool Passed() const { return end_ && Clock::now() >= *end_; }
  // A wait that ran out this close to the end was the deadline's, not the server's.
  bool Reached() const { return end_ && Clock::now() + std::chrono::milliseconds(5) >= *end_; }
  // The wait that stays within both the given bound and the deadline.
  long Bound(long milliseconds) const {
    if (!end_)
      return milliseconds;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end_ - Clock::now());
    return std::clamp(static_cast<long>(left.count()), 1L, milliseconds);
  }
  long SpanMs() const { return static_cast<long>(span_.count()); }

 private:
  std::chrono::milliseconds span_;
  std::optional<Clock::time_point> end_;
};

struct Response {
  http::StatusLine status;
  std::vector<std::string> headers;
  platform::ByteBuffer body;
  long error = 0;
  std::string errorText;
  bool fatal = false;   // fails whatever the status says
  bool follow = false;  // a redirect to `next`
  http::Endpoint next;
};

class Exchange {
 public:
  Exchange(CURL* h, const char* errorBuffer, const http::Endpoint& to, bool mayFollow,
           http::CookieJar& jar, const DownloadSettings& settings, const Deadline& deadline)
      : h_(h),
        errorBuffer_(errorBuffer),
        to_(to),
        mayFollow_(mayFollow),
        jar_(jar),
        settings_(settings),
        deadline_(deadline) {}

  Response Run(const std::string& request);

 private:
  enum class Phase { kHead, kBody, kDone };
  enum class Framing { kUntilClose, kLength, kChunked };

  void SetCurlError(CURLcode code);
  void SetError(CURLcode code, const std::string& text);
  void Fatal(CURLcode code, const std::string& text);
  void TimedOut();
  bool Wait(platform::SocketEvent event);
  bool ReceivedCloseNotify() const;
  bool Send(const std::string& request);
  void OnHead(std::string_view data);
  void StartBody(std::string_view rest);
  bool StartFraming();
  void OnBody(std::string_view data);
  void OnEnd(bool eof);

  CURL* h_;
  const char* errorBuffer_;
  const http::Endpoint& to_;
  bool mayFollow_;
  http::CookieJar& jar_;
  const DownloadSettings& settings_;
  const Deadline& deadline_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  Response r_;
  Phase phase_ = Phase::kHead;
  Framing framing_ = Framing::kUntilClose;
  std::string head_;
  size_t scan_ = 0;
  size_t headBytes_ = 0;
  uint64_t bodyWireBytes_ = 0;
  bool statusSeen_ = false;
  uint64_t length_ = 0;
  int64_t total_ = -1;
  http::ChunkedDecoder chunked_;
};

void Exchange::SetCurlError(CURLcode code) {
  if (code == CURLE_OPERATION_TIMEDOUT && deadline_.Reached()) {
    SetError(code, http::DeadlineText(deadline_.SpanMs()));
    return;
  }
  http::TransportFacts facts;
  facts.curlDetail = errorBuffer_[0] ? errorBuffer_ : "";
  curl_easy_getinfo(h_, CURLINFO_OS_ERRNO, &facts.osError);
  r_.error = code;
  r_.errorText = http::TransportErrorText(code, facts);
}

void Exchange::SetError(CURLcode code, const std::string& text) {
  r_.error = code;
  r_.errorText = text;
}

void Exchange::Fatal(CURLcode code, const std::string& text) {
  r_.fatal = true;
  SetError(code, text);
  phase_ = Phase::kDone;
}

void Exchange::TimedOut() {
  SetError(CURLE_OPERATION_TIMEDOUT, deadline_.Reached()
                                         ? http::DeadlineText(deadline_.SpanMs())
                                         : http::TransportErrorText(CURLE_OPERATION_TIMEDOUT, {}));
}

bool Exchange::Wait(platform::SocketEvent event) {
  return platform::WaitForSocket(static_cast<std::uintptr_t>(socket_), event,
                                 deadline_.Bound(static_cast<long>(settings_.waitLimit.count())));
}

// Over TLS only the server's close_notify ends the stream: a bare TCP close is anyone's to
// forge (RFC 9112, section 9.8).
bool Exchange::ReceivedCloseNotify() const {
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(h_, CURLINFO_TLS_SSL_PTR, &tls) != CURLE_OK || tls == nullptr ||
      tls->backend != CURLSSLBACKEND_OPENSSL || tls->internals == nullptr) {
    return false;
  }
  return (SSL_get_shutdown(static_cast<SSL*>(tls->internals)) & SSL_RECEIVED_SHUTDOWN) != 0;
}

bool Exchange::Send(const std::string& request) {
  size_t sent = 0;
  while (sent < request.size()) {
    size_t n = 0;
    const CURLcode code = curl_easy_send(h_, request.data() + sent, request.size() - sent, &n);
    if (code == CURLE_AGAIN) {
      if (Wait(platform::SocketEvent::kWritable) && !deadline_.Passed())
        continue;
      TimedOut();
      return false;
    }
    if (code != CURLE_OK) {
      SetCurlError(code);
      return false;
    }
    sent += n;
  }
  return true;
}

Response Exchange::Run(const std::string& request) {
  // The connection alone is curl's; the request and the response are ours, byte for byte.
  const std::string origin = (to_.https ? "https://" : "http://") + to_.hostHeader + "/";
  curl_easy_setopt(h_, CURLOPT_URL, origin.c_str());
  curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, deadline_.Bound(kTimeoutMs));
  CURLcode code = deadline_.Passed() ? CURLE_OPERATION_TIMEDOUT : curl_easy_perform(h_);
  if (code == CURLE_OK)
    code = curl_easy_getinfo(h_, CURLINFO_ACTIVESOCKET, &socket_);
  if (code != CURLE_OK || socket_ == CURL_SOCKET_BAD) {
    r_.status.code = 500;
    SetCurlError(code != CURLE_OK ? code : CURLE_COULDNT_CONNECT);
    return std::move(r_);
  }
  if (!Send(request)) {
    r_.status.code = 500;
    return std::move(r_);
  }
  char buffer[64 * 1024];
  while (phase_ != Phase::kDone) {
    size_t n = 0;
    code = curl_easy_recv(h_, buffer, sizeof buffer, &n);
    if (code == CURLE_AGAIN) {
      if (Wait(platform::SocketEvent::kReadable) && !deadline_.Passed())
        continue;
      TimedOut();
      OnEnd(false);
      break;
    }
    if (code != CURLE_OK) {
      if (code == CURLE_RECV_ERROR && to_.https &&
          std::string_view(errorBuffer_).find("unexpected eof") != std::string_view::npos) {
        SetError(code, http::TlsTruncationText());
      } else {
        SetCurlError(code);
      }
      OnEnd(false);
      break;
    }
    if (n == 0) {
      if (to_.https && !ReceivedCloseNotify()) {
        SetError(CURLE_RECV_ERROR, http::TlsTruncationText());
        OnEnd(false);
      } else {
        OnEnd(true);
      }
      break;
    }
    const std::string_view data(buffer, n);
    if (phase_ == Phase::kHead) {
      OnHead(data);
    } else {
      OnBody(data);
    }
    // A server that drips its answer stays under every wait: only the deadline ends it.
    if (phase_ != Phase::kDone && deadline_.Passed()) {
      TimedOut();
      OnEnd(false);
    }
  }
  return std::move(r_);
}

void Exchange::OnHead(std::string_view data) {
  head_.append(data);
  if (!statusSeen_) {
    // Anything that cannot start "HTTP/" is no HTTP answer: all of it is the body.
    if (!http::MayBeStatusLine(head_)) {
      phase_ = Phase::kBody;
      std::string all = std::move(head_);
      head_.clear();
      OnBody(all);
      return;
    }
  }
  // The bound holds to the byte, on every read, wherever the head's end falls.
  const size_t limit = settings_.headLimit;
  for (size_t lf; (lf = head_.find('\n', scan_)) != std::string::npos;) {
    if (lf + 1 > limit)
      break;
    std::string line = head_.substr(scan_, lf - scan_);
    scan_ = lf + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!statusSeen_) {
      statusSeen_ = true;
      r_.status = http::ParseStatusLine(line);
      if (r_.status.malformed) {
        Fatal(CURLE_WEIRD_SERVER_REPLY, http::MalformedStatusLineText());
        return;
      }
    } else if (line.empty()) {
      headBytes_ = scan_;
      const std::string rest = head_.substr(scan_);
      head_.clear();
      StartBody(rest);
      return;
    } else {
      r_.headers.push_back(std::move(line));
    }
  }
  if (head_.size() > limit)
    Fatal(CURLE_WEIRD_SERVER_REPLY, http::HeadTooLargeText(limit));
}

void Exchange::StartBody(std::string_view rest) {
  constexpr std::string_view kSetCookie = "Set-Cookie:";
  for (const std::string& h : r_.headers) {
    if (http::StartsWithNoCase(h, kSetCookie))
      jar_.Store(to_, std::string_view(h).substr(kSetCookie.size()));
  }
  const int32_t status = r_.status.code;
  if ((status >= 100 && status < 200) || status == 204 || status == 304) {
    phase_ = Phase::kDone;
    return;
  }
  if (mayFollow_ && (status == 301 || status == 302 || status == 303 || status == 307)) {
    const std::string target =
        http::RedirectTarget(http::FirstHeaderValue(r_.headers, "Location:"));
    if (!target.empty()) {
      std::string error;
      switch (http::ResolveRedirect(to_, target, r_.next, error)) {
        case http::Redirect::kFollow:
          r_.follow = true;
          phase_ = Phase::kDone;
          return;
        case http::Redirect::kInvalid:
          SetError(CURLE_URL_MALFORMAT, http::InvalidAddressText(error));
          break;
        case http::Redirect::kRefused:
          // Not read on: the answer ends here, whatever its body would say.
          Fatal(CURLE_UNSUPPORTED_PROTOCOL, error);
          return;
      }
    }
  }
  phase_ = Phase::kBody;
  if (!StartFraming())
    return;
  if (!rest.empty())
    OnBody(rest);
}

// Chooses how the body ends; false when the answer is already over or failed.
bool Exchange::StartFraming() {
  const std::string coding = AsciiLower(http::FirstHeaderValue(r_.headers, "Transfer-Encoding:"));
  if (coding.find("chunked") != std::string::npos) {
    framing_ = Framing::kChunked;
    return true;
  }
  const http::ContentLength length = http::ParseContentLength(r_.headers);
  switch (length.kind) {
    case http::ContentLength::Kind::kNone:
      return true;
    case http::ContentLength::Kind::kInvalid:
      Fatal(CURLE_WEIRD_SERVER_REPLY, http::InvalidContentLengthText());
      return false;
    case http::ContentLength::Kind::kConflicting:
      Fatal(CURLE_WEIRD_SERVER_REPLY, http::ConflictingContentLengthText());
      return false;
    case http::ContentLength::Kind::kValue:
      break;
  }
  framing_ = Framing::kLength;
  length_ = length.value;
  if (length_ > settings_.bodyLimit) {
    Fatal(CURLE_FILESIZE_EXCEEDED, http::BodyTooLargeText(settings_.bodyLimit));
    return false;
  }
  total_ = static_cast<int64_t>(length_);
  // The body's one block from the start: growing it would hold it twice on the way.
  r_.body.Reserve(static_cast<size_t>(length_));
  if (length_ == 0) {
    phase_ = Phase::kDone;
    return false;
  }
  return true;
}

void Exchange::OnBody(std::string_view data) {
  switch (framing_) {
    case Framing::kUntilClose:
      r_.body.Append(data);
      break;
    case Framing::kLength: {
      const uint64_t room = length_ - r_.body.Size();
      r_.body.Append(data.substr(0, static_cast<size_t>(std::min<uint64_t>(room, data.size()))));
      if (r_.body.Size() == length_)
        phase_ = Phase::kDone;
      break;
    }
    case Framing::kChunked:
      chunked_.Feed(data, r_.body);
      bodyWireBytes_ += data.size();
      if (chunked_.Broken()) {
        // What follows a broken coding cannot be told apart from the body: it is cut short.
        Fatal(CURLE_RECV_ERROR, http::InvalidChunkedText());
      } else if (headBytes_ + chunked_.TrailerBytes() > settings_.headLimit) {
        Fatal(CURLE_WEIRD_SERVER_REPLY, http::HeadTooLargeText(settings_.headLimit));
      } else if (bodyWireBytes_ > settings_.bodyLimit + settings_.headLimit) {
        // Tiny chunks or long chunk lines would otherwise stretch a bounded body without end.
        Fatal(CURLE_FILESIZE_EXCEEDED,
              http::AnswerTooLargeText(settings_.bodyLimit + settings_.headLimit));
      } else if (chunked_.Done()) {
        phase_ = Phase::kDone;
      }
      break;
  }
  if (settings_.progress)
    settings_.progress(static_cast<int64_t>(r_.body.Size()), total_);
  if (r_.body.Size() > settings_.bodyLimit)
    Fatal(CURLE_FILESIZE_EXCEEDED, http::BodyTooLargeText(settings_.bodyLimit));
}

void Exchange::OnEnd(bool eof) {
  const bool nothing = phase_ == Phase::kHead && !statusSeen_ && head_.empty();
  if (phase_ == Phase::kHead && !statusSeen_ && !head_.empty()) {
    // A first line that the connection's end cut short.
    r_.status = http::ParseStatusLine(head_);
  }
  // Only a body that has neither a length nor chunked coding ends where the server closes
  // cleanly (over TLS: with its close_notify, see ReceivedCloseNotify). Any
  // other end leaves the answer cut short, and half a table must never pass for the whole
  // one, whatever the status said.
  const bool complete = phase_ == Phase::kBody && framing_ == Framing::kUntilClose && eof;
  if (nothing) {
    if (eof)
      SetError(CURLE_GOT_NOTHING, http::TransportErrorText(CURLE_GOT_NOTHING, {}));
  } else if (!complete) {
    r_.fatal = true;
    if (eof)
      SetError(CURLE_PARTIAL_FILE, http::TransportErrorText(CURLE_PARTIAL_FILE, {}));
  }
  phase_ = Phase::kDone;
}

[[noreturn]] void Fail(const Response& r, TextView url, const TextList& lines) {
  // Reason phrases are not promised to be UTF-8; they read as a body without a charset does.
  throw EACBrHTTPError(
      http::FailureMessage(r.status.code, Windows1252ToText(r.status.reason), r.error,
                           Utf8ToText(r.errorText), http::MaskPassword(url), lines),
      r.status.code, r.error);
}

// OpenSSL 3 may be told to take a TCP close without close_notify for a clean end, and then
// marks the stream as shut down by the peer: that would hide the forged end from
// ReceivedCloseNotify.
CURLcode StrictTlsEnd(CURL*, void* context, void*) {
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
  SSL_CTX_clear_options(static_cast<SSL_CTX*>(context), SSL_OP_IGNORE_UNEXPECTED_EOF);
#else
  (void)context;
#endif
  return CURLE_OK;
}

curl_socket_t FromSocketSource(void* source, curlsocktype, curl_sockaddr*) {
  const std::intptr_t s = (*static_cast<const std::function<std::intptr_t()>*>(source))();
  return s < 0 ? CURL_SOCKET_BAD : static_cast<curl_socket_t>(s);
}

void Configure(CURL* h, char* errorBuffer, const DownloadSettings& settings) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy turns proxies off, the environment's variables included.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // The request is HTTP/1.0 text written by hand, so TLS must never settle on HTTP/2: ALPN
  // offers "http/1.1" alone. It names the HTTP/1.x family that answers HTTP/1.0 requests
  // ("http/1.0" itself is refused by some servers), it is the offer that HTTP/1-only clients
  // commonly make, and a server that cannot speak it refuses the handshake with a clear
  // alert instead of a confused exchange.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &StrictTlsEnd);
#ifdef _WIN32
  // OpenSSL knows no certificate store on Windows: curl hands it the system's trusted
  // authorities (the test authority below comes on top of them).
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  if (!settings.trustedAuthority.empty()) {
    curl_blob blob{const_cast<char*>(settings.trustedAuthority.data()),
                   settings.trustedAuthority.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (settings.socketSource) {
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &FromSocketSource);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &settings.socketSource);
  }
}

}  // namespace

bool ValeTentarDeNovo(const EACBrHTTPError& falha) {
  if (falha.SocketError() != 0)
    return falha.SocketError() != CURLE_URL_MALFORMAT &&
           falha.SocketError() != CURLE_UNSUPPORTED_PROTOCOL;
  return falha.Status() >= 500 && falha.Status() <= 599;
}

std::chrono::seconds EsperaAntes(int tentativa) {
  return std::chrono::seconds(30) * (int64_t{1} << std::max(0, tentativa - 2));
}

TACBrHTTP::TACBrHTTP(DownloadSettings settings) : FSettings(std::move(settings)) {}
TACBrHTTP::~TACBrHTTP() = default;

TextList TACBrHTTP::RespHTTP() const {
  return http::BodyLines(FBody.View(), FUtf8);
}

void TACBrHTTP::HTTPGet(const Text& url) {
  BusyScope busy(FSettings.busy);
  for (int tentativa = 1;; ++tentativa) {
    try {
      Attempt(url);
      return;
    } catch (const EACBrHTTPError& falha) {
      if (tentativa >= FSettings.tries || !ValeTentarDeNovo(falha))
        throw;
      const std::chrono::seconds espera = EsperaAntes(tentativa + 1);
      if (FSettings.retrying)
        FSettings.retrying(tentativa, FSettings.tries, espera, falha);
      if (FSettings.wait) {
        FSettings.wait(espera);
      } else {
        std::this_thread::sleep_for(espera);
      }
    }
  }
}

void TACBrHTTP::Attempt(const Text& url) {
  const DownloadSettings& settings = FSettings;
  const Deadline deadline(settings.deadline);
  FBody = platform::ByteBuffer();
  FUtf8 = false;
  EnsureCurl();

  Text shownUrl = url;
  Response failed;
  failed.status.code = 500;
  http::Endpoint current;
  std::string error;
  if (!http::ParseAddress(TextToUtf8(url), current, error)) {
    failed.error = CURLE_URL_MALFORMAT;
    failed.errorText = http::InvalidAddressText(error);
    Fail(failed, shownUrl, {});
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  http::CookieJar jar;
  for (int redirects = 0;; ++redirects) {
    // A handle per request: its connection closes as soon as the answer is read. (curl
    // loses a connect-only connection, socket included, when its handle performs again.)
    EasyHandle handle(curl_easy_init());
    if (!handle) {
      failed.error = CURLE_FAILED_INIT;
      failed.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
      Fail(failed, shownUrl, {});
    }
    errorBuffer[0] = '\0';
    Configure(handle.get(), errorBuffer, settings);
    const std::string request = http::BuildRequest(current, jar.Header(current), redirects == 0);
    Exchange exchange(handle.get(), errorBuffer, current, redirects < kMaxRedirects, jar, settings,
                      deadline);
    Response r = exchange.Run(request);
    handle.reset();
    if (r.follow) {
      current = std::move(r.next);
      shownUrl = Utf8ToText(current.url);
      continue;
    }
    const bool failedAnswer = r.fatal || r.status.code != 200;
    FBody = std::move(r.body);
    FUtf8 = http::BodyIsUtf8(
        FBody.View(), r.status.isHttp ? http::FirstHeaderValue(r.headers, "Content-Type:") : "",
        settings.charset);
    if (failedAnswer) {
      if (r.fatal && FBody.Size() > kQuotedPrefix)
        FBody.Truncate(kQuotedPrefix);
      Fail(r, shownUrl, RespHTTP());
    }
    // A U+0000 ends the text; one with more page after it would end the table halfway.
    CheckNulPadding(FBody.View());
    return;
  }
}

}  // namespace rolvane
