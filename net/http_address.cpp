#include "net/http_address.h"

#include "core/ascii.h"

#include <curl/curl.h>

#include <memory>

#include "net/http_bytes.h"
#include "net/http_transport_error.h"

namespace rolvane::http {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  char* p = nullptr;
  ~CurlText() { curl_free(p); }
};

bool GetPart(CURLU* u, CURLUPart part, std::string& out, CURLUcode& code) {
  CurlText text;
  code = curl_url_get(u, part, &text.p, 0);
  if (code != CURLUE_OK)
    return false;
  out = text.p;
  return true;
}

// Blanks, control bytes and bytes beyond ASCII never reach the request line as they are.
std::string EscapeRequestTarget(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

// The scheme as the address wrote it, lower-cased; empty with an error text when none.
std::string SchemeOf(CURLU* u, std::string& error) {
  CURLUcode code = CURLUE_OK;
  std::string scheme;
  if (!GetPart(u, CURLUPART_SCHEME, scheme, code))
    error = curl_url_strerror(code);
  return AsciiLower(scheme);
}

bool FromHandle(CURLU* u, const std::string& scheme, Endpoint& out, std::string& error) {
  CURLUcode code = CURLUE_OK;
  // Only http and https exist for this download: any other scheme is fetched as plain HTTP,
  // so file, ftp and the rest of curl's protocols can never be reached.
  const bool https = scheme == "https";
  code = curl_url_set(u, CURLUPART_SCHEME, https ? "https" : "http", 0);
  if (code == CURLUE_OK)
    code = curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
  if (code != CURLUE_OK) {
    error = curl_url_strerror(code);
    return false;
  }
  std::string host, port, path, query, url;
  if (!GetPart(u, CURLUPART_HOST, host, code) || host.empty()) {
    error = code == CURLUE_OK ? curl_url_strerror(CURLUE_NO_HOST) : curl_url_strerror(code);
    return false;
  }
  if (!GetPart(u, CURLUPART_PORT, port, code) && code != CURLUE_NO_PORT) {
    error = curl_url_strerror(code);
    return false;
  }
  // A missing path stays empty and becomes "/" below.
  GetPart(u, CURLUPART_PATH, path, code);
  const bool hasQuery = GetPart(u, CURLUPART_QUERY, query, code);
  if (!GetPart(u, CURLUPART_URL, url, code)) {
    error = curl_url_strerror(code);
    return false;
  }
  for (char c : host) {
    if (IsBlankByte(c) || c == '/' || c == 0x7F) {
      error = curl_url_strerror(CURLUE_BAD_HOSTNAME);
      return false;
    }
  }
  const char* defaultPort = https ? "443" : "80";
  if (port == defaultPort)
    port.clear();
  if (path.empty() || path.front() != '/')
    path.insert(path.begin(), '/');

  out.https = https;
  out.host = host;
  out.hostHeader = port.empty() ? host : host + ":" + port;
  out.pathQuery = EscapeRequestTarget(hasQuery ? path + "?" + query : path);
  out.url = std::move(url);
  return true;
}

// The one way an address reaches curl: loaded into a new handle, over `base` when there is
// one (a redirect's target is resolved against it). Null, with an error text, when curl
// cannot read it.
UrlHandle Load(const std::string* base, std::string_view address, unsigned int flags,
               std::string& error) {
  if (address.find('\0') != std::string_view::npos) {
    error = curl_url_strerror(CURLUE_MALFORMED_INPUT);
    return nullptr;
  }
  UrlHandle u(curl_url());
  if (!u) {
    error = curl_url_strerror(CURLUE_OUT_OF_MEMORY);
    return nullptr;
  }
  flags |= CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
  CURLUcode code = CURLUE_OK;
  if (base != nullptr)
    code = curl_url_set(u.get(), CURLUPART_URL, base->c_str(), flags);
  if (code == CURLUE_OK)
    code = curl_url_set(u.get(), CURLUPART_URL, std::string(address).c_str(), flags);
  if (code != CURLUE_OK) {
    error = curl_url_strerror(code);
    return nullptr;
  }
  return u;
}

}  // namespace

bool ParseAddress(const std::string& address, Endpoint& out, std::string& error) {
  const UrlHandle u = Load(nullptr, TrimBytes(address), CURLU_GUESS_SCHEME, error);
  if (!u)
    return false;
  const std::string scheme = SchemeOf(u.get(), error);
  return !scheme.empty() && FromHandle(u.get(), scheme, out, error);
}

Redirect ResolveRedirect(const Endpoint& current, const std::string& target, Endpoint& out,
                         std::string& error) {
  const UrlHandle u = Load(&current.url, target, 0, error);
  if (!u)
    return Redirect::kInvalid;
  const std::string scheme = SchemeOf(u.get(), error);
  if (scheme.empty())
    return Redirect::kInvalid;
  // A redirect only ever leads to HTTP, and never from TLS back to plain text, where anyone
  // on the way could hand over another table.
  if (scheme != "http" && scheme != "https") {
    error = RefusedSchemeText(scheme);
    return Redirect::kRefused;
  }
  if (current.https && scheme == "http") {
    error = RefusedDowngradeText();
    return Redirect::kRefused;
  }
  return FromHandle(u.get(), scheme, out, error) ? Redirect::kFollow : Redirect::kInvalid;
}

}  // namespace rolvane::http
