#include "platform/system_fonts.h"

namespace rolvane::platform {

std::string SystemFontFile(std::string_view /*family*/, std::string_view file) {
  // Debian's fonts-wine.
  return FontFileAt("/usr/share/wine/fonts/" + std::string(file));
}

}  // namespace rolvane::platform
