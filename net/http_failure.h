// The message of a failed download, as the user reads it.
#pragma once

#include <cstdint>

#include "core/text_ops.h"

namespace rolvane::http {

// The text of a failed download. A reason phrase over 200 characters is cut there, with "…".
Text FailureMessage(int32_t status, TextView reason, long socketError, TextView socketText,
                    TextView url, const TextList& response);

// The address with the password of its user information, if any, shown as "***": the
// message may be mailed or logged.
Text MaskPassword(TextView url);

}  // namespace rolvane::http
