/*
 * Writes the request head and reads the parts of an answer's head that the download acts on:
 * status line, header values, body length and redirect target. The functions keep no state and
 * work on lines already split. Bad input is told through the result, as a malformed flag, an
 * invalid or conflicting kind or an empty value, and the caller decides what follows.
 */
#include "net/http_head.h"

#include <algorithm>
#include <cstdint>

#include "net/http_bytes.h"

namespace rolvane::http {

std::string BuildRequest(const Endpoint& to, const std::string& cookie, bool firstRequest) {
  std::string r = "GET " + to.pathQuery + " HTTP/1.0\r\n";
  r += "Host: " + to.hostHeader + "\r\n";
  r += "Keep-Alive: 300\r\n";
  r += "Connection: keep-alive\r\n";
  if (!cookie.empty())
    r += "Cookie: " + cookie + "\r\n";
  r += "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n";
  if (firstRequest)
    r += "Accept-Charset: utf-8;q=*;q=0.7\r\n";
  r += "\r\n";
  return r;
}

StatusLine ParseStatusLine(std::string_view line) {
  StatusLine s;
  if (!StartsWithNoCase(line, "HTTP/"))
    return s;
  s.isHttp = true;
  // Assumed until the code has passed its check, so each early return below reports a malformed
  // line.
  s.malformed = true;
  size_t p = line.find(' ');
  if (p == std::string_view::npos)
    return s;
  while (p < line.size() && line[p] == ' ')
    ++p;
  const size_t end = line.find(' ', p);
  // With no space after the code, the token runs to the end of the line and the reason stays
  // empty.
  const std::string_view token = line.substr(p, end == std::string_view::npos ? end : end - p);
  // A status code is exactly three digits (RFC 9112, section 4): "0200" is no 200.
  if (token.size() != 3 ||
      !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return s;
  }
  s.malformed = false;
  for (char c : token)
    s.code = s.code * 10 + (c - '0');
  if (end != std::string_view::npos)
    s.reason = line.substr(end + 1);
  return s;
}

bool MayBeStatusLine(std::string_view head) {
  const std::string_view http = "HTTP/";
  // The arguments swap their usual roles: the bytes received are the prefix looked for in "HTTP/".
  // So "HT" may still become a status line, while "HX" may not.
  return StartsWithNoCase(http, head.substr(0, http.size()));
}

std::string_view FirstHeaderValue(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& h : headers) {
    if (StartsWithNoCase(h, name)) {
      // What follows name is returned as it stands, so name must include the colon. The view
      // points into headers and lives no longer than they do.
      const std::string_view value = std::string_view(h).substr(name.size());
      if (!TrimBytes(value).empty())
        return value;
    }
  }
  return {};
}

namespace {

bool ParseDecimal(std::string_view digits, uint64_t& out) {
  if (digits.empty())
    return false;
  uint64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return false;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so n cannot wrap. At n = 1844674407370955161 a final 5 gives
    // exactly UINT64_MAX and passes, while a final 6 fails.
    if (n > (UINT64_MAX - d) / 10)
      return false;
    n = n * 10 + d;
  }
  out = n;
  return true;
}

}  // namespace

ContentLength ParseContentLength(const std::vector<std::string>& headers) {
  constexpr std::string_view kName = "Content-Length:";
  ContentLength length;
  for (const std::string& h : headers) {
    if (!StartsWithNoCase(h, kName))
      continue;
    // A line may itself list the value more than once ("9217, 9217").
    std::string_view rest = std::string_view(h).substr(kName.size());
    for (;;) {
      const size_t comma = rest.find(',');
      uint64_t n = 0;
      // An empty element is invalid too: "9217," fails on the nothing after its comma.
      if (!ParseDecimal(TrimBytes(rest.substr(0, comma)), n))
        return {ContentLength::Kind::kInvalid, 0};
      // length outlives the outer loop, so a value is compared with those of earlier lines as well
      // as of its own.
      if (length.kind == ContentLength::Kind::kValue && length.value != n)
        return {ContentLength::Kind::kConflicting, 0};
      length = {ContentLength::Kind::kValue, n};
      if (comma == std::string_view::npos)
        break;
      rest.remove_prefix(comma + 1);
    }
  }
  return length;
}

std::string RedirectTarget(std::string_view locationValue) {
  return std::string(TrimBytes(locationValue.substr(0, locationValue.find(';'))));
}

}  // namespace rolvane::http
