// The page download: one blocking HTTP/1.0 GET that follows redirects and gives the body
// as lines of text, or raises EACBrHTTPError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/text_ops.h"
#include "net/http_body.h"

namespace rolvane {

// What the command line may change for the downloads it starts; the window keeps these
// defaults.
struct DownloadOptions {
  // Bounds each download as a whole, its connections and redirects included; zero is none.
  std::chrono::milliseconds deadline{0};
  // Reads the body so, whatever the server declares.
  http::BodyCharset charset = http::BodyCharset::kDeclared;
};

class TACBrHTTP {
 public:
  TACBrHTTP();
  ~TACBrHTTP();
  TACBrHTTP(const TACBrHTTP&) = delete;
  TACBrHTTP& operator=(const TACBrHTTP&) = delete;

  void HTTPGet(const Text& url);
  const TextList& RespHTTP() const { return FRespHTTP; }

  // The hooks and options below are the process's: each download takes them as they are
  // when it starts, whatever thread sets them.

  // Told true when HTTPGet starts and false when it ends, also on failure; the window
  // shows the hourglass with it.
  static void SetBusyHook(std::function<void(bool busy)> hook);
  // Told the body bytes received so far and the total (-1 when unknown) while downloading.
  static void SetProgressHook(std::function<void(int64_t received, int64_t total)> hook);
  static void SetOptions(const DownloadOptions& options);

 private:
  TextList FRespHTTP;
};

}  // namespace rolvane
