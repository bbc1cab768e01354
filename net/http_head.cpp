#include "net/http_head.h"

#include <algorithm>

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
  size_t p = line.find(' ');
  if (p == std::string_view::npos)
    return s;
  while (p < line.size() && line[p] == ' ')
    ++p;
  const size_t end = line.find(' ', p);
  const std::string_view token = line.substr(p, end == std::string_view::npos ? end : end - p);
  if (!token.empty() && token.size() <= 9 &&
      std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    for (char c : token)
      s.code = s.code * 10 + (c - '0');
  }
  if (end != std::string_view::npos)
    s.reason = line.substr(end + 1);
  return s;
}

bool MayBeStatusLine(std::string_view head) {
  const std::string_view http = "HTTP/";
  return StartsWithNoCase(http, head.substr(0, http.size()));
}

std::string_view FirstHeaderValue(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& h : headers) {
    if (std::string_view(h).substr(0, name.size()) == name) {
      const std::string_view value = std::string_view(h).substr(name.size());
      if (!TrimBytes(value).empty())
        return value;
    }
  }
  return {};
}

std::string_view FirstHeaderValueNoCase(const std::vector<std::string>& headers,
                                        std::string_view name) {
  for (const std::string& h : headers) {
    if (StartsWithNoCase(h, name)) {
      const std::string_view value = std::string_view(h).substr(name.size());
      if (!TrimBytes(value).empty())
        return value;
    }
  }
  return {};
}

std::string RedirectTarget(std::string_view locationValue) {
  return std::string(TrimBytes(locationValue.substr(0, locationValue.find(';'))));
}

}  // namespace rolvane::http
