/*
 * Turns the parts of an HTTP exchange into values and back, without touching a socket itself.
 * ParseAddress, or ResolveRedirect for a redirect, yields an Endpoint through FromHandle;
 * BuildRequest writes the request for it, with the cookies CookieHeader picks from the jar that
 * StoreCookie fills. For the answer, ParseStatusLine and the header lookups read the head,
 * ChunkedDecoder strips chunk framing piece by piece, and DecodeBody makes lines of text. The
 * caller holds the jar and passes it in.
 */
#include "http_message.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "encoding.h"
#include "page_text.h"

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

// The cast matters: as a signed char, a byte from 0x80 up would be negative and count as blank.
bool IsBlankByte(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

char LowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string LowerBytes(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = LowerByte(c);
  return out;
}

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
  // A percent sign passes as it is, so an escape already in the address is not escaped twice. A
  // space, 0x20, becomes %20; byte 0xE9 becomes %E9.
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

// Rewrites the handle's scheme and drops its fragment before reading the parts, so url, the base
// for a later redirect, already reflects both. out is filled only after the last check and is left
// as it was on failure.
bool FromHandle(CURLU* u, Endpoint& out, std::string& error) {
  CURLUcode code = CURLUE_OK;
  std::string scheme;
  if (!GetPart(u, CURLUPART_SCHEME, scheme, code)) {
    error = curl_url_strerror(code);
    return false;
  }
  // Only http and https exist for this download: any other scheme is fetched as plain HTTP,
  // so file, ftp and the rest of curl's protocols can never be reached.
  const bool https = LowerBytes(scheme) == "https";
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
  if (!GetPart(u, CURLUPART_PATH, path, code))
    path = "/";
  const bool hasQuery = GetPart(u, CURLUPART_QUERY, query, code);
  if (!GetPart(u, CURLUPART_URL, url, code)) {
    error = curl_url_strerror(code);
    return false;
  }
  // The host goes into the Host header, where a blank or control byte would break the request's
  // lines.
  for (char c : host) {
    if (IsBlankByte(c) || c == '/' || c == 0x7F) {
      error = curl_url_strerror(CURLUE_BAD_HOSTNAME);
      return false;
    }
  }
  const char* defaultPort = https ? "443" : "80";
  // The usual port is left out of the Host header: https with 443 gives the bare host, https with
  // 8443 gives the host and :8443.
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

// The folder of the request path, without its closing slash: /a/b gives /a, while /a gives /.
std::string DefaultCookiePath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/')
    return "/";
  const size_t slash = requestPath.rfind('/');
  if (slash == 0)
    return "/";
  return std::string(requestPath.substr(0, slash));
}

std::string_view RequestPath(const Endpoint& e) {
  std::string_view p = e.pathQuery;
  return p.substr(0, p.find('?'));
}

// A prefix counts only up to a path boundary: /foo matches /foo and /foo/bar but not /foobar.
// cookiePath must not be empty, which StoreCookie ensures.
bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
  if (requestPath.substr(0, cookiePath.size()) != cookiePath)
    return false;
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         requestPath[cookiePath.size()] == '/';
}

// A CR or LF here would start a new header line in BuildRequest, and a semicolon would start
// another cookie.
bool SafeCookieText(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F || c == ';';
  });
}

bool IsAddress(std::string_view host) {
  return host.front() == '[' || std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= '0' && c <= '9') || c == '.';
         });
}

// A Domain attribute that does not domain-match the setting host voids the cookie (RFC 6265).
// One that does still leaves the cookie to the setting host alone: it is never widened to
// other hosts of the domain.
bool DomainAllowsHost(std::string_view domain, std::string_view host) {
  if (domain.empty() || domain == host)
    return true;
  // For host a.b.c, domain b.c matches because a dot stands before it; for host xb.c it does not.
  // A numeric address has no parent domain, so it matches only itself.
  return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.' && !IsAddress(host);
}

void AppendLine(TextList& lines, Text& current) {
  lines.push_back(std::move(current));
  current.clear();
}

}  // namespace

std::string_view TrimBytes(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back()))
    s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerByte(s[i]) != LowerByte(prefix[i]))
      return false;
  }
  return true;
}

// The arguments trade roles here: the bytes so far are the prefix, so HT or nothing at all may
// still become a status line, and HX may not.
bool MayBeStatusLine(std::string_view head) {
  const std::string_view http = "HTTP/";
  return StartsWithNoCase(http, head.substr(0, http.size()));
}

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
  // An address without a scheme gets one guessed, and an unknown scheme is let through for
  // FromHandle to turn into http.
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
  // Setting a second URL on a handle that already holds one resolves it against the first: base
  // path /a/b and target c give /a/c. The guess flag is absent, so a target without a scheme stays
  // relative.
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

// Adds, replaces or removes one cookie from a Set-Cookie value; one without an equals sign, with
// an empty name or with unfit bytes leaves the jar as it was.
void StoreCookie(std::vector<Cookie>& jar, const Endpoint& from, std::string_view setCookie) {
  std::string_view rest = setCookie;
  const size_t semi = rest.find(';');
  const std::string_view pair = rest.substr(0, semi);
  rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
  const size_t eq = pair.find('=');
  if (eq == std::string_view::npos)
    return;
  Cookie cookie;
  cookie.name = TrimBytes(pair.substr(0, eq));
  cookie.value = TrimBytes(pair.substr(eq + 1));
  if (cookie.name.empty() || !SafeCookieText(cookie.name) || !SafeCookieText(cookie.value)) {
    return;
  }
  cookie.host = LowerBytes(from.host);
  cookie.path = DefaultCookiePath(RequestPath(from));
  bool expired = false;
  std::string domain;
  while (!rest.empty()) {
    const size_t next = rest.find(';');
    const std::string_view attribute = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    const size_t aeq = attribute.find('=');
    const std::string name = LowerBytes(TrimBytes(attribute.substr(0, aeq)));
    const std::string_view value =
        aeq == std::string_view::npos ? std::string_view() : TrimBytes(attribute.substr(aeq + 1));
    if (name == "path" && !value.empty() && value.front() == '/' && SafeCookieText(value)) {
      cookie.path = value;
    } else if (name == "domain" && !value.empty()) {
      domain = LowerBytes(value.front() == '.' ? value.substr(1) : value);
    } else if (name == "secure") {
      cookie.secure = true;
    } else if (name == "max-age" && !value.empty()) {
      // The number is never converted, so no length of digits can overflow: -5, 0 and 000 expire
      // the cookie, 60 keeps it, and 1x is ignored.
      const std::string_view digits = value.front() == '-' ? value.substr(1) : value;
      if (!digits.empty() &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        expired = value.front() == '-' ||
                  std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
      }
    }
  }
  // Comes before the jar is changed, so a refused cookie cannot remove a stored one.
  if (!DomainAllowsHost(domain, cookie.host))
    return;
  // Name, host and path identify a cookie. The old one goes even if the new one is expired, which
  // is how a server deletes it.
  std::erase_if(jar, [&](const Cookie& c) {
    return c.name == cookie.name && c.host == cookie.host && c.path == cookie.path;
  });
  if (!expired)
    jar.push_back(std::move(cookie));
}

// Empty when no cookie fits, and BuildRequest then leaves the header out. chosen points into the
// jar, which stays unchanged meanwhile.
std::string CookieHeader(const std::vector<Cookie>& jar, const Endpoint& to) {
  const std::string host = LowerBytes(to.host);
  const std::string_view path = RequestPath(to);
  std::vector<const Cookie*> chosen;
  for (const Cookie& c : jar) {
    if (c.host == host && PathMatches(c.path, path) && (!c.secure || to.https)) {
      chosen.push_back(&c);
    }
  }
  // Longer paths first, as browsers do; otherwise the order they were set in.
  std::stable_sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
    return a->path.size() > b->path.size();
  });
  std::string out;
  for (const Cookie* c : chosen) {
    if (!out.empty())
      out += "; ";
    out += c->name + "=" + c->value;
  }
  return out;
}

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

// For HTTP/1.1 404 Not Found the token runs from index 9 to 12, giving code 404 and reason Not
// Found; with no space after the code, the reason is not set.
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
  // Nine digits at most, so the code stays at or below 999999999 and fits 32 bits.
  if (!token.empty() && token.size() <= 9 &&
      std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    for (char c : token)
      s.code = s.code * 10 + (c - '0');
  }
  if (end != std::string_view::npos)
    s.reason = line.substr(end + 1);
  return s;
}

// name is compared with its case and must include the colon, since the value starts right after
// it. A header with a blank value is passed over for a later one. The returned view points into
// headers.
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

void ChunkedDecoder::EndLine() {
  if (!line_.empty() && line_.back() == '\r')
    line_.pop_back();
  switch (state_) {
    case State::kSize: {
      const std::string_view size = TrimBytes(std::string_view(line_).substr(0, line_.find(';')));
      // Fifteen hex digits stay below 2 to the 60th, so n cannot overflow.
      if (size.empty() || size.size() > 15) {
        state_ = State::kBroken;
        break;
      }
      uint64_t n = 0;
      for (char c : size) {
        const char l = LowerByte(c);
        if (l >= '0' && l <= '9') {
          n = n * 16 + static_cast<uint64_t>(l - '0');
        } else if (l >= 'a' && l <= 'f') {
          n = n * 16 + static_cast<uint64_t>(l - 'a' + 10);
        } else {
          state_ = State::kBroken;
          break;
        }
      }
      // The break above leaves only the digit loop, so the switch has to be left here before
      // remaining_ is set.
      if (state_ == State::kBroken)
        break;
      remaining_ = n;
      state_ = n == 0 ? State::kTrailer : State::kData;
      break;
    }
    // Only a bare line break may follow the data; anything else means the sizes are out of step.
    case State::kDataEnd:
      state_ = line_.empty() ? State::kSize : State::kBroken;
      break;
    case State::kTrailer:
      if (line_.empty())
        state_ = State::kDone;
      break;
    default:
      break;
  }
  line_.clear();
}

// Input may be cut anywhere: a partial line waits in line_, the rest of a chunk is counted in
// remaining_. From kSize, 4 CRLF Wiki CRLF 0 CRLF CRLF goes through kData, kDataEnd, kSize and
// kTrailer to kDone and appends Wiki. Bytes after kDone or kBroken are ignored.
void ChunkedDecoder::Feed(std::string_view in, std::string& out) {
  constexpr size_t kMaxLine = 8192;
  size_t i = 0;
  while (i < in.size() && state_ != State::kDone && state_ != State::kBroken) {
    if (state_ == State::kData) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, in.size() - i));
      out.append(in.substr(i, take));
      i += take;
      remaining_ -= take;
      if (remaining_ == 0)
        state_ = State::kDataEnd;
      continue;
    }
    const size_t lf = in.find('\n', i);
    const size_t end = lf == std::string_view::npos ? in.size() : lf;
    line_.append(in.substr(i, end - i));
    i = lf == std::string_view::npos ? in.size() : lf + 1;
    // Ends the decoding when a line runs on without an LF, so line_ does not grow with each call.
    if (line_.size() > kMaxLine) {
      state_ = State::kBroken;
    } else if (lf != std::string_view::npos) {
      EndLine();
    }
  }
}

TextList DecodeBody(std::string_view body, std::string_view contentType) {
  // A byte order mark decides on its own (PageText).
  bool utf8 = false;
  if (!StartsWithUtf8ByteOrderMark(body)) {
    const std::string type = LowerBytes(TrimBytes(contentType));
    if (type.find("utf-8") != std::string::npos) {
      utf8 = true;
    } else if (type.find("xhtml+xml") != std::string::npos) {
      // The first 50 characters as Windows-1252 with every line break as CR LF: one byte is
      // one character there, and only a lone CR or LF grows into two.
      std::string head;
      // An XML declaration with version 1.0 and encoding utf-8 has 38 characters, so it fits in
      // the 50.
      for (size_t i = 0; i < body.size() && head.size() < 50; ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
          head += '\r';
          if (head.size() < 50)
            head += '\n';
          if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
            ++i;
        } else {
          head += LowerByte(c);
        }
      }
      utf8 = head.find("encoding=\"utf-8\"") != std::string::npos;
    }
  }
  const Text text = PageText(body, utf8);

  TextList lines;
  Text current;
  // CR LF, a lone CR and a lone LF each end one line: a CR LF b gives two lines, a LF LF b gives
  // three, the middle one empty. A final line break adds no empty line.
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      AppendLine(lines, current);
    } else if (c == u'\n') {
      AppendLine(lines, current);
    } else {
      current += c;
    }
  }
  if (!current.empty())
    lines.push_back(std::move(current));
  return lines;
}

Text FailureMessage(int32_t status, TextView reason, long socketError, TextView socketText,
                    TextView url, const TextList& response) {
  constexpr size_t kWidth = 80;
  constexpr size_t kMaxLines = 20;
  Text m = u"Erro HTTP: ";
  m += FormatInteger(status);
  m += u' ';
  m += reason;
  m += u"\r\nSocket Error: ";
  m += FormatInteger(static_cast<int32_t>(socketError));
  m += u' ';
  m += socketText;
  m += u"\r\nURL: ";
  m += url;
  m += u"\r\n\r\nResposta HTTP:\r\n";
  size_t written = 0;
  for (const Text& line : response) {
    size_t start = 0;
    // Runs at least once, so an empty line still takes one of the 20. A line of 200 characters is
    // written as 80, 80 and 40.
    do {
      if (written == kMaxLines)
        return m;
      size_t take = std::min(kWidth, line.size() - start);
      // Never split a surrogate pair across two lines.
      if (take == kWidth && start + take < line.size() && line[start + take - 1] >= 0xD800 &&
          line[start + take - 1] <= 0xDBFF) {
        // The pair's high half moves to the next line, which leaves this one 79 units long.
        --take;
      }
      m.append(line, start, take);
      m += u'\n';
      start += take;
      ++written;
    } while (start < line.size());
  }
  if (written == 0)
    m += u'\n';
  return m;
}

}  // namespace rolvane::http
