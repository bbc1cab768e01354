#include "net/http_address.h"

#include "core/ascii.h"

#include <curl/curl.h>

#include <memory>

#include "net/http_bytes.h"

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

bool FromHandle(CURLU* u, Endpoint& out, std::string& error) {
  CURLUcode code = CURLUE_OK;
  std::string scheme;
  if (!GetPart(u, CURLUPART_SCHEME, scheme, code)) {
    error = curl_url_strerror(code);
    return false;
  }
  // Only http and https exist for this download: any other scheme is fetched as plain HTTP,
  // so file, ftp and the rest of curl's protocols can never be reached.
  const bool https = AsciiLower(scheme) == "https";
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

}  // namespace

bool ParseAddress(const std::string& address, Endpoint& out, std::string& error) {
  const std::string_view trimmed = TrimBytes(address);
  if (trimmed.find('\0') != std::string_view::npos) {
    error = curl_url_strerror(CURLUE_MALFORMED_INPUT);
    return false;
  }
  UrlHandle u(curl_url());
  if (!u) {
    error = curl_url_strerror(CURLUE_OUT_OF_MEMORY);
    return false;
  }
  const std::string text(trimmed);
  const CURLUcode code =
      curl_url_set(u.get(), CURLUPART_URL, text.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME | CURLU_ALLOW_SPACE);
  if (code != CURLUE_OK) {
    error = curl_url_strerror(code);
    return false;
  }
  return FromHandle(u.get(), out, error);
}

bool ResolveRedirect(const Endpoint& current, const std::string& target, Endpoint& out,
                     std::string& error) {
  if (target.find('\0') != std::string::npos) {
    error = curl_url_strerror(CURLUE_MALFORMED_INPUT);
    return false;
  }
  UrlHandle u(curl_url());
  if (!u) {
    error = curl_url_strerror(CURLUE_OUT_OF_MEMORY);
    return false;
  }
  CURLUcode code = curl_url_set(u.get(), CURLUPART_URL, current.url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  if (code == CURLUE_OK) {
    code = curl_url_set(u.get(), CURLUPART_URL, target.c_str(),
                        CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  }
  if (code != CURLUE_OK) {
    error = curl_url_strerror(code);
    return false;
  }
  return FromHandle(u.get(), out, error);
}

}  // namespace rolvane::http
