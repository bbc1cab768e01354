// Where a request goes: the address typed by the user or sent by a redirect, parsed and
// resolved into the endpoint of one request.
#pragma once

#include <string>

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
// What becomes of a redirect: followed to `out`; a target that is no address (the error
// text says why); or one refused, as any scheme but http and https is, and a step from
// https down to http (the error text is the whole refusal).
enum class Redirect { kFollow, kInvalid, kRefused };
// Resolves a redirect target (absolute or relative) against the current address.
Redirect ResolveRedirect(const Endpoint& current, const std::string& target, Endpoint& out,
                         std::string& error);

}  // namespace rolvane::http
