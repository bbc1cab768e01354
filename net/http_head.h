// The heads of the messages: the request we send (request line and header lines), and the
// status line and header lines of an answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_address.h"

namespace rolvane::http {

// The request bytes: request line, headers in their fixed order, blank line.
std::string BuildRequest(const Endpoint& to, const std::string& cookie, bool firstRequest);

struct StatusLine {
  bool isHttp = false;  // begins with "HTTP/" in any letter case
  // Begins so but has no status code of three digits: code 0 and no reason.
  bool malformed = false;
  int32_t code = 0;
  std::string reason;
};
StatusLine ParseStatusLine(std::string_view line);
// Whether bytes received so far can still begin a status line ("HTTP/" in any case).
bool MayBeStatusLine(std::string_view head);

// Value of the first header line that begins with name, in any letter case (field names are
// case-insensitive, RFC 9110 section 5.1), and whose value is not blank; empty when there is
// none. The value is not trimmed.
std::string_view FirstHeaderValue(const std::vector<std::string>& headers, std::string_view name);

// What the "Content-Length:" lines say (RFC 9112, section 6.3): repeated equal values are one
// value; differing values, or one that is not a decimal number of at most 64 bits, make the
// framing unknowable and fail the answer.
struct ContentLength {
  enum class Kind { kNone, kValue, kInvalid, kConflicting } kind = Kind::kNone;
  uint64_t value = 0;
};
ContentLength ParseContentLength(const std::vector<std::string>& headers);
// The redirect target of a "Location:" value: cut before ";" and trimmed.
std::string RedirectTarget(std::string_view locationValue);

}  // namespace rolvane::http
