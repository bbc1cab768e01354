// The byte-level pieces of the page download that need no network: addresses, the request,
// the status line and headers, chunked coding, the body as lines of text, the failure text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_ops.h"

namespace rolvane::http {

// Where one request goes and what it sends. Only http and https are ever produced.
struct Endpoint {
  std::string url;         // normalised absolute address, handed to the connection
  bool https = false;      // "https" in any letter case; everything else is plain HTTP
  std::string host;        // as in the address (IPv6 in brackets)
  std::string hostHeader;  // host, plus ":port" when the port is not the scheme's default
  std::string pathQuery;   // request target: path and query, never blank or control bytes
};

// Parses an address as typed by the user; a missing scheme is guessed. Returns false with an
// error text when the address cannot be fetched.
bool ParseAddress(const std::string& address, Endpoint& out, std::string& error);
// Resolves a redirect target (absolute or relative) against the current address.
bool ResolveRedirect(const Endpoint& current, const std::string& target, Endpoint& out,
                     std::string& error);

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

// The request bytes: request line, headers in their fixed order, blank line.
std::string BuildRequest(const Endpoint& to, const std::string& cookie, bool firstRequest);

struct StatusLine {
  bool isHttp = false;  // begins with "HTTP/" in any letter case
  int32_t code = 0;
  std::string reason;
};
StatusLine ParseStatusLine(std::string_view line);

// Value of the first header line that begins with exactly name (letter case included) and
// whose value is not blank; empty when there is none. The value is not trimmed.
std::string_view FirstHeaderValue(const std::vector<std::string>& headers, std::string_view name);
// Same, for the framing headers, whose names are matched in any letter case.
std::string_view FirstHeaderValueNoCase(const std::vector<std::string>& headers,
                                        std::string_view name);
// The redirect target of a "Location:" value: cut before ";" and trimmed.
std::string RedirectTarget(std::string_view locationValue);

// Byte helpers the transport shares.
std::string_view TrimBytes(std::string_view s);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
// Whether bytes received so far can still begin a status line ("HTTP/" in any case).
bool MayBeStatusLine(std::string_view head);

// Undoes chunked transfer coding as bytes arrive.
class ChunkedDecoder {
 public:
  void Feed(std::string_view in, std::string& out);
  bool Done() const { return state_ == State::kDone; }
  bool Broken() const { return state_ == State::kBroken; }

 private:
  enum class State { kSize, kData, kDataEnd, kTrailer, kDone, kBroken };
  void EndLine();
  State state_ = State::kSize;
  std::string line_;
  uint64_t remaining_ = 0;
};

// The body as lines of text, decoded by the "Content-Type:" value (empty when none).
TextList DecodeBody(std::string_view body, std::string_view contentType);

// The text of a failed download.
Text FailureMessage(int32_t status, TextView reason, long socketError, TextView socketText,
                    TextView url, const TextList& response);

}  // namespace rolvane::http
