// The window's fonts: "Tahoma" and "Courier New", 13 pixels high.
#pragma once

#include <QFont>

namespace rolvane {

// Debian ships no Tahoma to fontconfig, but Wine's fonts carry one: register it for this
// process when the system has none. Safe to call more than once.
void RegisterMissingFonts();

QFont FonteTahoma(bool bold = false);
QFont FonteCourierNew();

}  // namespace rolvane
