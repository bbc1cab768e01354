// The page download: one blocking HTTP/1.0 GET that follows redirects and gives the body
// as lines of text, or raises EACBrHTTPError.
#pragma once

#include <cstdint>
#include <functional>

#include "core/text_ops.h"

namespace rolvane {

class TACBrHTTP {
 public:
  TACBrHTTP();
  ~TACBrHTTP();
  TACBrHTTP(const TACBrHTTP&) = delete;
  TACBrHTTP& operator=(const TACBrHTTP&) = delete;

  void HTTPGet(const Text& url);
  const TextList& RespHTTP() const { return FRespHTTP; }

  // Told true when HTTPGet starts and false when it ends, also on failure; the window
  // shows the hourglass with it.
  static void SetBusyHook(std::function<void(bool busy)> hook);
  // Told the body bytes received so far and the total (-1 when unknown) while downloading.
  static void SetProgressHook(std::function<void(int64_t received, int64_t total)> hook);

 private:
  TextList FRespHTTP;
};

}  // namespace rolvane
