// The system's own font files, for a toolkit that does not list every font the system has.
#pragma once

#include <string>
#include <string_view>

namespace rolvane::platform {

// The contents of the file of the family's regular face, found as the system finds its
// fonts; empty when the system has none. Windows is asked through its font API by the
// family's name (which also reaches fonts kept outside the Fonts folder, as Wine's), then
// its Fonts folder for `file`, the family's usual file name; Linux has `file` looked for in
// Wine's font folder, which carries the Windows families. Both names are ASCII.
std::string SystemFontFile(std::string_view family, std::string_view file);

// The contents of the font file at `path` (UTF-8); empty when it cannot be read.
std::string FontFileAt(const std::string& path);

}  // namespace rolvane::platform
