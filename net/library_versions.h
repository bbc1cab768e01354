// The versions of the libraries under the download, as the running program found them
// (with a shared libcurl, the one loaded, not the one built against).
#pragma once

#include <string>

namespace rolvane {

// "libcurl 7.88.1"
std::string LibcurlVersion();
// The TLS library libcurl runs on, "OpenSSL 3.0.15"; empty when it has none.
std::string TlsLibraryVersion();

}  // namespace rolvane
