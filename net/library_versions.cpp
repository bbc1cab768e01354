/*
 * Words the version details that libcurl reports about itself at run time; a missing curl version
 * reads "?", and a missing TLS library gives an empty text.
 */
#include "net/library_versions.h"

#include <curl/curl.h>

namespace rolvane {

std::string LibcurlVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return std::string("libcurl ") + (info->version != nullptr ? info->version : "?");
}

std::string TlsLibraryVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info->ssl_version == nullptr || *info->ssl_version == '\0')
    return {};
  // curl names it "OpenSSL/3.0.15".
  std::string text = info->ssl_version;
  // Only the first slash becomes a space.
  if (const size_t slash = text.find('/'); slash != std::string::npos)
    text[slash] = ' ';
  return text;
}

}  // namespace rolvane
