#include "gui/program_icon.h"

#include <QString>

namespace rolvane {

QIcon ProgramIcon() {
  // Rendered from the one SVG at build time; PNGs need no image plugin.
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/rolvane-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace rolvane
