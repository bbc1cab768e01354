// Reading an open file to its end, for the POSIX sources that open it their own way.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file_read.h"

namespace rolvane::platform {

// The rest of what `fd` holds, bounded as ReadWholeFile is; `path` names it in the errors.
ByteBuffer ReadDescriptor(int fd, const std::string& path, size_t maxBytes);

}  // namespace rolvane::platform
