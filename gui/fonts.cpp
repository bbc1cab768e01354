#include "gui/fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

#include "platform/system_fonts.h"

namespace rolvane {

namespace {

// Where the family is missing, the ones after it stand in, of the same kind and close in
// metrics: Windows' own fallback for a missing name is its dialog font, which Wine maps to
// whatever family it lists first (a serif one). The hint covers a system with none of them.
QFont PixelFont(const QStringList& families, QFont::StyleHint kind, int pixels, bool bold) {
  QFont font;
  font.setFamilies(families);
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
  return PixelFont(
      {QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
       QStringLiteral("Liberation Sans"), QStringLiteral("Arial")},
      QFont::SansSerif, 13, bold);
}

// Liberation Mono and Cousine have Courier New's metrics.
QFont FonteCourierNew() {
  return PixelFont(
      {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
       QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Courier")},
      QFont::TypeWriter, 13, false);
}

}  // namespace rolvane
