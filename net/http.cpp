#include "net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "net/http_address.h"
#include "net/http_body.h"
#include "net/http_bytes.h"
#include "net/http_chunked.h"
#include "net/http_cookies.h"
#include "net/http_failure.h"
#include "net/http_head.h"
#include "net/http_testing.h"
#include "platform/socket_wait.h"

namespace rolvane {
namespace {

constexpr long kTimeoutMs = 90000;
constexpr int kMaxRedirects = 11;
// A broken or hostile server ends the download with an error instead of taking all memory.
constexpr size_t kHeaderLimit = kMaxBytesDoCabecalho;
constexpr size_t kDefaultBodyLimit = kMaxBytesDaPagina;
// What of an oversized body is decoded, only to quote its start in the message.
constexpr size_t kQuotedPrefix = size_t{64} << 10;

size_t gBodyLimit = kDefaultBodyLimit;
long gWaitLimitMs = kTimeoutMs;
std::string gTrustedAuthority;

std::function<void(bool)>& BusyHook() {
  static std::function<void(bool)> hook;
  return hook;
}

std::function<void(int64_t, int64_t)>& ProgressHook() {
  static std::function<void(int64_t, int64_t)> hook;
  return hook;
}

void EnsureCurl() {
  [[maybe_unused]] static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct BusyScope {
  BusyScope() {
    if (BusyHook())
      BusyHook()(true);
  }
  ~BusyScope() {
    if (BusyHook())
      BusyHook()(false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

struct Response {
  http::StatusLine status;
  std::vector<std::string> headers;
  std::string body;
  long error = 0;
  std::string errorText;
  bool fatal = false;   // fails whatever the status says
  bool follow = false;  // a redirect to `next`
  http::Endpoint next;
};

class Exchange {
 public:
  Exchange(CURL* h, const char* errorBuffer, const http::Endpoint& to, bool mayFollow,
           std::vector<http::Cookie>& jar)
      : h_(h), errorBuffer_(errorBuffer), to_(to), mayFollow_(mayFollow), jar_(jar) {}

  Response Run(const std::string& request);

 private:
  enum class Phase { kHead, kBody, kDone };
  enum class Framing { kUntilClose, kLength, kChunked };

  void SetError(CURLcode code, bool fromCurl);
  void SetError(CURLcode code, const std::string& text);
  bool Wait(platform::SocketEvent event);
  bool Send(const std::string& request);
  void OnHead(std::string_view data);
  void StartBody(std::string_view rest);
  void OnBody(std::string_view data);
  void OnEnd(bool eof);

  CURL* h_;
  const char* errorBuffer_;
  const http::Endpoint& to_;
  bool mayFollow_;
  std::vector<http::Cookie>& jar_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  Response r_;
  Phase phase_ = Phase::kHead;
  Framing framing_ = Framing::kUntilClose;
  std::string head_;
  size_t scan_ = 0;
  bool statusSeen_ = false;
  uint64_t length_ = 0;
  int64_t total_ = -1;
  http::ChunkedDecoder chunked_;
};

void Exchange::SetError(CURLcode code, bool fromCurl) {
  r_.error = code;
  r_.errorText = fromCurl && errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
}

void Exchange::SetError(CURLcode code, const std::string& text) {
  r_.error = code;
  r_.errorText = text;
}

bool Exchange::Wait(platform::SocketEvent event) {
  return platform::WaitForSocket(static_cast<std::uintptr_t>(socket_), event, gWaitLimitMs);
}

bool Exchange::Send(const std::string& request) {
  size_t sent = 0;
  while (sent < request.size()) {
    size_t n = 0;
    const CURLcode code = curl_easy_send(h_, request.data() + sent, request.size() - sent, &n);
    if (code == CURLE_AGAIN) {
      if (Wait(platform::SocketEvent::kWritable))
        continue;
      SetError(CURLE_OPERATION_TIMEDOUT, false);
      return false;
    }
    if (code != CURLE_OK) {
      SetError(code, true);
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
  CURLcode code = curl_easy_perform(h_);
  if (code == CURLE_OK)
    code = curl_easy_getinfo(h_, CURLINFO_ACTIVESOCKET, &socket_);
  if (code != CURLE_OK || socket_ == CURL_SOCKET_BAD) {
    r_.status.code = 500;
    SetError(code != CURLE_OK ? code : CURLE_COULDNT_CONNECT, true);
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
      if (Wait(platform::SocketEvent::kReadable))
        continue;
      SetError(CURLE_OPERATION_TIMEDOUT, false);
      OnEnd(false);
      break;
    }
    if (code != CURLE_OK) {
      SetError(code, true);
      OnEnd(false);
      break;
    }
    if (n == 0) {
      OnEnd(true);
      break;
    }
    const std::string_view data(buffer, n);
    if (phase_ == Phase::kHead) {
      OnHead(data);
    } else {
      OnBody(data);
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
  for (size_t lf; (lf = head_.find('\n', scan_)) != std::string::npos;) {
    std::string line = head_.substr(scan_, lf - scan_);
    scan_ = lf + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!statusSeen_) {
      statusSeen_ = true;
      r_.status = http::ParseStatusLine(line);
    } else if (line.empty()) {
      const std::string rest = head_.substr(scan_);
      head_.clear();
      StartBody(rest);
      return;
    } else {
      r_.headers.push_back(std::move(line));
    }
  }
  if (head_.size() > kHeaderLimit) {
    r_.fatal = true;
    SetError(CURLE_WEIRD_SERVER_REPLY, std::string(curl_easy_strerror(CURLE_WEIRD_SERVER_REPLY)) +
                                           ": response header larger than " +
                                           std::to_string(kHeaderLimit) + " bytes");
    phase_ = Phase::kDone;
  }
}

void Exchange::StartBody(std::string_view rest) {
  constexpr std::string_view kSetCookie = "Set-Cookie:";
  for (const std::string& h : r_.headers) {
    if (http::StartsWithNoCase(h, kSetCookie)) {
      http::StoreCookie(jar_, to_, std::string_view(h).substr(kSetCookie.size()));
    }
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
      if (http::ResolveRedirect(to_, target, r_.next, error)) {
        r_.follow = true;
        phase_ = Phase::kDone;
        return;
      }
      SetError(CURLE_URL_MALFORMAT, error);
    }
  }
  phase_ = Phase::kBody;
  const std::string coding =
      AsciiLower(http::FirstHeaderValueNoCase(r_.headers, "Transfer-Encoding:"));
  if (coding.find("chunked") != std::string::npos) {
    framing_ = Framing::kChunked;
  } else {
    const std::string_view length =
        http::TrimBytes(http::FirstHeaderValueNoCase(r_.headers, "Content-Length:"));
    bool valid = !length.empty() && length.size() <= 18;
    uint64_t n = 0;
    for (char c : length) {
      if (c < '0' || c > '9')
        valid = false;
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (valid) {
      framing_ = Framing::kLength;
      length_ = n;
      total_ = static_cast<int64_t>(n);
      if (n > gBodyLimit) {
        r_.fatal = true;
        SetError(CURLE_FILESIZE_EXCEEDED, std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)) +
                                              ": response body larger than " +
                                              std::to_string(gBodyLimit) + " bytes");
        phase_ = Phase::kDone;
        return;
      }
      if (n == 0) {
        phase_ = Phase::kDone;
        return;
      }
    }
  }
  if (!rest.empty())
    OnBody(rest);
}

void Exchange::OnBody(std::string_view data) {
  switch (framing_) {
    case Framing::kUntilClose:
      r_.body.append(data);
      break;
    case Framing::kLength: {
      const uint64_t room = length_ - r_.body.size();
      r_.body.append(data.substr(0, static_cast<size_t>(std::min<uint64_t>(room, data.size()))));
      if (r_.body.size() == length_)
        phase_ = Phase::kDone;
      break;
    }
    case Framing::kChunked:
      chunked_.Feed(data, r_.body);
      if (chunked_.Broken()) {
        // What follows a broken coding cannot be told apart from the body: it is cut short.
        r_.fatal = true;
        SetError(CURLE_RECV_ERROR,
                 std::string(curl_easy_strerror(CURLE_RECV_ERROR)) + ": invalid chunked coding");
      }
      if (chunked_.Done() || chunked_.Broken())
        phase_ = Phase::kDone;
      break;
  }
  if (ProgressHook())
    ProgressHook()(static_cast<int64_t>(r_.body.size()), total_);
  if (r_.body.size() > gBodyLimit) {
    r_.fatal = true;
    SetError(CURLE_FILESIZE_EXCEEDED, std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)) +
                                          ": response body larger than " +
                                          std::to_string(gBodyLimit) + " bytes");
    phase_ = Phase::kDone;
  }
}

void Exchange::OnEnd(bool eof) {
  const bool nothing = phase_ == Phase::kHead && !statusSeen_ && head_.empty();
  if (phase_ == Phase::kHead && !statusSeen_ && !head_.empty()) {
    // A first line that the connection's end cut short.
    r_.status = http::ParseStatusLine(head_);
  }
  // Only a body that has neither a length nor chunked coding ends where the server closes
  // cleanly. Any other end leaves the answer cut short, and half a table must never pass for
  // the whole one, whatever the status said.
  const bool complete = phase_ == Phase::kBody && framing_ == Framing::kUntilClose && eof;
  if (nothing) {
    if (eof)
      SetError(CURLE_GOT_NOTHING, false);
  } else if (!complete) {
    r_.fatal = true;
    if (eof)
      SetError(CURLE_PARTIAL_FILE, false);
  }
  phase_ = Phase::kDone;
}

[[noreturn]] void Fail(const Response& r, TextView url, const TextList& lines) {
  // Reason phrases are not promised to be UTF-8; they read as a body without a charset does.
  throw EACBrHTTPError(http::FailureMessage(r.status.code, Windows1252ToText(r.status.reason),
                                            r.error, Utf8ToText(r.errorText), url, lines));
}

void Configure(CURL* h, char* errorBuffer) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy turns proxies off, the environment's variables included.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
  // The request is HTTP/1.0 text written by hand, so TLS must never settle on HTTP/2: ALPN
  // offers "http/1.1" alone. It names the HTTP/1.x family that answers HTTP/1.0 requests
  // ("http/1.0" itself is refused by some servers), it is the offer that HTTP/1-only clients
  // commonly make, and a server that cannot speak it refuses the handshake with a clear
  // alert instead of a confused exchange.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  // OpenSSL knows no certificate store on Windows: curl hands it the system's trusted
  // authorities (the test authority below comes on top of them).
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  if (!gTrustedAuthority.empty()) {
    curl_blob blob{gTrustedAuthority.data(), gTrustedAuthority.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
}

}  // namespace

TACBrHTTP::TACBrHTTP() = default;
TACBrHTTP::~TACBrHTTP() = default;

void TACBrHTTP::SetBusyHook(std::function<void(bool)> hook) {
  BusyHook() = std::move(hook);
}

void TACBrHTTP::SetProgressHook(std::function<void(int64_t, int64_t)> hook) {
  ProgressHook() = std::move(hook);
}

void TACBrHTTP::HTTPGet(const Text& url) {
  BusyScope busy;
  FRespHTTP.clear();
  EnsureCurl();

  Text shownUrl = url;
  Response failed;
  failed.status.code = 500;
  http::Endpoint current;
  std::string error;
  if (!http::ParseAddress(TextToUtf8(url), current, error)) {
    failed.error = CURLE_URL_MALFORMAT;
    failed.errorText = error;
    Fail(failed, shownUrl, FRespHTTP);
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::vector<http::Cookie> jar;
  for (int redirects = 0;; ++redirects) {
    // A handle per request: its connection closes as soon as the answer is read. (curl
    // loses a connect-only connection, socket included, when its handle performs again.)
    EasyHandle handle(curl_easy_init());
    if (!handle) {
      failed.error = CURLE_FAILED_INIT;
      failed.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
      Fail(failed, shownUrl, FRespHTTP);
    }
    errorBuffer[0] = '\0';
    Configure(handle.get(), errorBuffer);
    const std::string request =
        http::BuildRequest(current, http::CookieHeader(jar, current), redirects == 0);
    Exchange exchange(handle.get(), errorBuffer, current, redirects < kMaxRedirects, jar);
    Response r = exchange.Run(request);
    handle.reset();
    if (r.follow) {
      current = std::move(r.next);
      shownUrl = Utf8ToText(current.url);
      continue;
    }
    std::string_view body = r.body;
    if (r.fatal && body.size() > kQuotedPrefix)
      body = body.substr(0, kQuotedPrefix);
    FRespHTTP = http::DecodeBody(
        body, r.status.isHttp ? http::FirstHeaderValue(r.headers, "Content-Type:") : "");
    if (r.fatal || r.status.code != 200)
      Fail(r, shownUrl, FRespHTTP);
    return;
  }
}

namespace http_testing {

void SetTrustedAuthority(std::string pem) {
  gTrustedAuthority = std::move(pem);
}

void SetBodyLimit(size_t bytes) {
  gBodyLimit = bytes == 0 ? kDefaultBodyLimit : bytes;
}

void SetWaitLimit(long milliseconds) {
  gWaitLimitMs = milliseconds == 0 ? kTimeoutMs : milliseconds;
}

}  // namespace http_testing

}  // namespace rolvane
