#include "gui/fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

#include "platform/system_fonts.h"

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
  // The regular face only: the bold one Wine carries is bold in name, its strokes as thin
  // as the regular's, so the bold notice is drawn by emboldening the regular face.
  const std::string tahoma = platform::SystemFontFile("Tahoma", "tahoma.ttf");
  if (!tahoma.empty())
    QFontDatabase::addApplicationFontFromData(
        QByteArray(tahoma.data(), static_cast<qsizetype>(tahoma.size())));
}

QFont FonteTahoma(bool bold) {
  return PixelFont(QStringLiteral("Tahoma"), QFont::SansSerif, 13, bold);
}

QFont FonteCourierNew() {
  return PixelFont(QStringLiteral("Courier New"), QFont::TypeWriter, 13, false);
}

}  // namespace rolvane
