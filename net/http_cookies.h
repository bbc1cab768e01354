// The cookies of one download: what a "Set-Cookie:" line stores, and the "Cookie:" line that
// goes with a later request of the same download.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/http_address.h"

namespace rolvane::http {

struct Cookie {
  std::string name;
  std::string value;
  std::string host;  // the host that set it; it goes to no other
  std::string path;
  bool secure = false;
};

// Stores or removes what one "Set-Cookie:" value says for the endpoint that answered.
void StoreCookie(std::vector<Cookie>& jar, const Endpoint& from, std::string_view setCookie);
// The value of the "Cookie:" line for a request to the endpoint; empty when none applies.
std::string CookieHeader(const std::vector<Cookie>& jar, const Endpoint& to);

}  // namespace rolvane::http
