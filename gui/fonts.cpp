#include "gui/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace rolvane {

namespace {

// The hint picks a font of the same kind where the family is missing (Wine has no Courier
// New), so the memo's columns still line up.
QFont PixelFont(const QString& family, QFont::StyleHint kind, int pixels, bool bold) {
  QFont font(family);
  font.setStyleHint(kind);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(false);
  return font;
}

}  // namespace

void RegisterMissingFonts() {
  static bool done = false;
  if (done)
    return;
  done = true;
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
    return;
  for (const char* path :
       {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
    const QString file = QString::fromLatin1(path);
    if (QFile::exists(file))
      QFontDatabase::addApplicationFont(file);
  }
}

QFont FonteTahoma(bool bold) {
  return PixelFont(QStringLiteral("Tahoma"), QFont::SansSerif, 13, bold);
}

QFont FonteCourierNew() {
  return PixelFont(QStringLiteral("Courier New"), QFont::TypeWriter, 13, false);
}

}  // namespace rolvane
