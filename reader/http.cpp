/*
 * HTTPGet raises EACBrHTTPError with the address at the end of its message; the two hook setters
 * keep nothing.
 */
#include "http.h"

#include "errors.h"

namespace rolvane {

TACBrHTTP::TACBrHTTP() = default;
TACBrHTTP::~TACBrHTTP() = default;

void TACBrHTTP::SetBusyHook(std::function<void(bool)>) {}
void TACBrHTTP::SetProgressHook(std::function<void(int64_t, int64_t)>) {}

void TACBrHTTP::HTTPGet(const Text& url) {
  throw EACBrHTTPError(u"Download not built yet: " + url);
}

}  // namespace rolvane
