#include "platform/system_fonts.h"

#include "platform/file_error.h"
#include "platform/file_read.h"

namespace rolvane::platform {

std::string FontFileAt(const std::string& path) {
  // Larger than any font file of a system's own.
  constexpr size_t kMaxFontBytes = size_t{64} << 20;
  try {
    if (KindOfFile(path) != FileKind::kRegular)
      return {};
    return std::string(ReadWholeFile(path, kMaxFontBytes).View());
  } catch (const FileError&) {
    return {};
  }
}

}  // namespace rolvane::platform
