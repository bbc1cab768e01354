// The message of a failed download, as the user reads it.
#pragma once

#include <cstdint>

#include "core/text_ops.h"

namespace rolvane::http {

// The text of a failed download.
Text FailureMessage(int32_t status, TextView reason, long socketError, TextView socketText,
                    TextView url, const TextList& response);

}  // namespace rolvane::http
