/*
 * Keeps the cookies that answers set and picks those that go with a request. Store parses one
 * header value, checks it against the host that sent it, and replaces, removes or adds a cookie.
 * Header finds the host's cookies, filters them by path and scheme, and joins them. Three maps
 * describe the same cookies: byAge_ owns them, while byKey_ and byHost_ hold only their ages, so
 * each change must leave all three in step.
 */
#include "net/http_cookies.h"

#include <algorithm>
#include <vector>

#include "core/ascii.h"
#include "core/bounds.h"
#include "net/http_bytes.h"

namespace rolvane::http {
namespace {

// The directory of the request path, without its last slash: "/a/b/c" gives "/a/b", and "/a" gives
// "/". The result is not empty, which PathMatches needs.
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

bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
  if (requestPath.substr(0, cookiePath.size()) != cookiePath)
    return false;
  // The prefix must end at a segment border: "/foo" matches "/foo" and "/foo/x" but not "/foobar".
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         requestPath[cookiePath.size()] == '/';
}

bool SafeCookieText(std::string_view s) {
  // Name and value are later written into a request header, where a control character or a ";"
  // would break the line or start another cookie. Tab is let through.
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F || c == ';';
  });
}

bool IsAddress(std::string_view host) {
  // The host must not be empty, as front() reads it; DomainAllowsHost calls this only after
  // finding the host longer than the domain.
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
  return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.' && !IsAddress(host);
}

}  // namespace

void CookieJar::Store(const Endpoint& from, std::string_view setCookie) {
  if (TrimBytes(setCookie).size() > kMaxBytesDoCookie)
    return;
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
  cookie.host = AsciiLower(from.host);
  cookie.path = DefaultCookiePath(RequestPath(from));
  bool expired = false;
  std::string domain;
  // Attributes are taken in order, so a later valid Path, Domain or Max-Age overrides an earlier
  // one.
  while (!rest.empty()) {
    const size_t next = rest.find(';');
    const std::string_view attribute = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    const size_t aeq = attribute.find('=');
    const std::string name = AsciiLower(TrimBytes(attribute.substr(0, aeq)));
    const std::string_view value =
        aeq == std::string_view::npos ? std::string_view() : TrimBytes(attribute.substr(aeq + 1));
    if (name == "path" && !value.empty() && value.front() == '/' && SafeCookieText(value)) {
      cookie.path = value;
    } else if (name == "domain" && !value.empty()) {
      domain = AsciiLower(value.front() == '.' ? value.substr(1) : value);
    } else if (name == "secure") {
      cookie.secure = true;
    } else if (name == "max-age" && !value.empty()) {
      const std::string_view digits = value.front() == '-' ? value.substr(1) : value;
      if (!digits.empty() &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Only the sign and the zeros matter, so the number is never computed and a very long one
        // cannot overflow: "-5" and "000" expire the cookie, "10" does not.
        expired = value.front() == '-' ||
                  std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
      }
    }
  }
  if (!DomainAllowsHost(domain, cookie.host))
    return;

  Key key{cookie.name, cookie.host, cookie.path};
  const auto known = byKey_.find(key);
  if (known != byKey_.end()) {
    if (!expired) {
      // The age stays the same, so the entries in byKey_ and byHost_ remain right without a
      // change.
      byAge_.at(known->second) = std::move(cookie);
      return;
    }
    Remove(known->second);
    return;
  }
  if (expired)
    return;
  const auto host = byHost_.find(cookie.host);
  // The set is ordered by age, so its first element is the host's oldest cookie. Remove may erase
  // the whole set, and the iterator is not used after it.
  if (host != byHost_.end() && host->second.size() >= kMaxCookiesPorHost)
    Remove(*host->second.begin());
  if (byAge_.size() >= kMaxCookies)
    Remove(byAge_.begin()->first);
  const uint64_t age = next_++;
  // Looked up anew because a Remove above may have erased this host's set. It must come before the
  // cookie is moved into byAge_, which takes its host along.
  byHost_[cookie.host].insert(age);
  byKey_.emplace(std::move(key), age);
  byAge_.emplace(age, std::move(cookie));
}

void CookieJar::Remove(uint64_t age) {
  // The age must be in the jar. c refers into byAge_, so that entry is erased last, after its key
  // and host have served the other two maps.
  const auto it = byAge_.find(age);
  const Cookie& c = it->second;
  byKey_.erase(Key{c.name, c.host, c.path});
  const auto host = byHost_.find(c.host);
  host->second.erase(age);
  if (host->second.empty())
    byHost_.erase(host);
  byAge_.erase(it);
}

size_t CookieJar::SizeFor(const std::string& host) const {
  const auto it = byHost_.find(AsciiLower(host));
  return it == byHost_.end() ? 0 : it->second.size();
}

std::string CookieJar::Header(const Endpoint& to) const {
  const auto host = byHost_.find(AsciiLower(to.host));
  if (host == byHost_.end())
    return {};
  const std::string_view path = RequestPath(to);
  std::vector<const Cookie*> chosen;
  // Ages come in ascending order, which gives the stable sort below its creation order for paths
  // of equal length.
  for (const uint64_t age : host->second) {
    const Cookie& c = byAge_.at(age);
    if (PathMatches(c.path, path) && (!c.secure || to.https))
      chosen.push_back(&c);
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

}  // namespace rolvane::http
