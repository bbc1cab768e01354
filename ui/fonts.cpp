/*
 * Builds the interface fonts at a fixed 13 pixels, so their size does not follow the screen's DPI,
 * and loads Wine's Tahoma files when that family is not installed. Registration needs a running
 * QGuiApplication.
 */
#include "fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace rolvane {

namespace {

QFont PixelFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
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
  // Set before the search, so a run that finds no font file is not repeated either.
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
  return PixelFont(QStringLiteral("Tahoma"), 13, bold);
}

QFont FonteCourierNew() {
  return PixelFont(QStringLiteral("Courier New"), 13, false);
}

}  // namespace rolvane
