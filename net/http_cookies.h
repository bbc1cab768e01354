// The cookies of one download: what a "Set-Cookie:" line stores, and the "Cookie:" line that
// goes with a later request of the same download.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "net/http_address.h"

namespace rolvane::http {

struct Cookie {
  std::string name;
  std::string value;
  std::string host;  // the host that set it; it goes to no other
  std::string path;
  bool secure = false;
};

// Keyed by name, host and path, and bounded: at most kMaxCookiesPorHost per host and
// kMaxCookies in all, the oldest giving way first, so that a server's flood of cookies costs
// neither memory nor a scan of the whole jar per cookie.
class CookieJar {
 public:
  // Stores or removes what one "Set-Cookie:" value says for the endpoint that answered.
  void Store(const Endpoint& from, std::string_view setCookie);
  // The value of the "Cookie:" line for a request to the endpoint; empty when none applies.
  std::string Header(const Endpoint& to) const;
  size_t Size() const { return byAge_.size(); }
  size_t SizeFor(const std::string& host) const;

 private:
  using Key = std::tuple<std::string, std::string, std::string>;  // name, host, path
  void Remove(uint64_t age);

  // Creation order: a replaced cookie keeps its place, as RFC 6265 keeps its creation time.
  std::map<uint64_t, Cookie> byAge_;
  std::map<Key, uint64_t> byKey_;
  std::unordered_map<std::string, std::set<uint64_t>> byHost_;
  uint64_t next_ = 0;
};

}  // namespace rolvane::http
