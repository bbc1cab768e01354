// Settings of the page download that only tests change: the program has no way to reach
// them (no option, no environment variable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace rolvane::http_testing {

// Also trusts this PEM authority for HTTPS downloads; empty undoes it.
void SetTrustedAuthority(std::string pem);
// Bounds the body at this many bytes; 0 restores the usual bound.
void SetBodyLimit(size_t bytes);
// Bounds the head (and a chunked body's trailer) at this many bytes; 0 restores the usual
// bound.
void SetHeadLimit(size_t bytes);
// Bounds each wait for response data at this many milliseconds; 0 restores the usual bound.
void SetWaitLimit(long milliseconds);
// Every connection's socket, not yet connected, comes from this source instead of curl (the
// fuzzer watches how much of its answer the client has read); a negative value fails the
// connect. Empty undoes it.
void SetSocketSource(std::function<std::intptr_t()> source);

}  // namespace rolvane::http_testing
