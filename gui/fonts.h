// The window's fonts: "Tahoma" and "Courier New", 13 pixels high.
#pragma once

#include <QFont>

namespace rolvane {

// Where the toolkit lists no Tahoma (Debian's fontconfig has none; Wine keeps its own
// outside the Fonts folder), the system's is registered for this process. Safe to call
// more than once.
void RegisterMissingFonts();

QFont FonteTahoma(bool bold = false);
QFont FonteCourierNew();

}  // namespace rolvane
