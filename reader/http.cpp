#include "http.h"

#include "errors.h"

namespace rolvane {

TACBrHTTP::TACBrHTTP() = default;
TACBrHTTP::~TACBrHTTP() = default;

void TACBrHTTP::HTTPGet(const Text& url) {
  throw EACBrHTTPError(u"Download not built yet: " + url);
}

}  // namespace rolvane
