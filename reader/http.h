// The page download: one blocking HTTP/1.0 GET that follows redirects and gives the body
// as lines of text, or raises EACBrHTTPError.
#pragma once

#include "text_ops.h"

namespace rolvane {

class TACBrHTTP {
 public:
  TACBrHTTP();
  ~TACBrHTTP();
  TACBrHTTP(const TACBrHTTP&) = delete;
  TACBrHTTP& operator=(const TACBrHTTP&) = delete;

  void HTTPGet(const Text& url);
  const TextList& RespHTTP() const { return FRespHTTP; }

 private:
  TextList FRespHTTP;
};

}  // namespace rolvane
