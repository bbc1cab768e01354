// The query window: its controls, its layout and resizing, queries against a page served
// on loopback in each output form, and the error box of a failed query.
#include <QClipboard>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/errors.h"
#include "gui/frm_main.h"
#include "gui/program_icon.h"
#include "gui/qt_text.h"
#include "net/http.h"
#include "reading/leitura_cest.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/sample_page.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_generator.h"

using rolvane::TForm1;
using rolvane::testing::BoxCloser;
using rolvane::testing::LoopbackServer;

namespace {

QString Q(rolvane::TextView text) {
  return rolvane::ToQString(text);
}

const QString kCsv = QStringLiteral(
    "01.001.00;3815.12.10;Catalisadores em colmeia cer\u00E2mica ou met\u00E1lica\r\n"
    "01.002.00;4009.42.10;Tubos de borracha d'\u00E1gua; 50% \"refor\u00E7ados\"\r\n"
    "01.003.00;4016.93.00;Juntas, gaxetas e semelhantes\r\n");

const QString kSql = QStringLiteral(
    "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01.001.00', '3815.12.10', "
    "'Catalisadores em colmeia cer\u00E2mica ou met\u00E1lica');\r\n"
    "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01.002.00', '4009.42.10', "
    "'Tubos de borracha d''\u00E1gua; 50% \"refor\u00E7ados\"');\r\n"
    "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01.003.00', '4016.93.00', "
    "'Juntas, gaxetas e semelhantes');\r\n");

// Descriptions holding a no-break space, a line separator, a paragraph separator and a tab
// (UTF-8), each inside the text, where no trimming reaches them.
std::string SeparatorsPage() {
  using rolvane::testing::GuiRow;
  return "<table>" + GuiRow("ITEM", "CEST", "NCM/SH", "DESCRI\xC3\x87\xC3\x83O") +
         GuiRow("2.0", "01.002.00", "4009.42.10",
                "Tubos\xC2\xA0"
                "de\tborracha") +
         GuiRow("1.0", "01.001.00", "3815.12.10",
                "Linha\xE2\x80\xA8"
                "separada e\xE2\x80\xA9par\xC3\xA1grafo") +
         "</table>";
}

const QString kSeparatorsCsv = QStringLiteral(
    "01.001.00;3815.12.10;Linha\u2028separada e\u2029par\u00E1grafo\r\n"
    "01.002.00;4009.42.10;Tubos\u00A0de\tborracha\r\n");

// What rolvane-cli writes for the page at url, with its LF line ends turned into CR LF.
QString CliWithCrLf(const std::string& url, const char* format) {
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      rolvane::RunCli({"--url", url, "--format", format}, out, err, rolvane::CliEnvironment{});
  if (status != 0)
    qWarning("rolvane-cli failed: %s", err.str().c_str());
  QString text = QString::fromUtf8(out.str());
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

std::string NotFound(const std::string&) {
  return "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot here\n";
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++count;
    return QObject::eventFilter(watched, event);
  }
};

// Throws from its event handler, as a failing handler of any event would.
class Thrower : public QObject {
 public:
  explicit Thrower(std::u16string message) : message_(std::move(message)) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User)
      throw rolvane::EConvertError(message_);
    return QObject::event(event);
  }

 private:
  std::u16string message_;
};

// How much darker than the background a pixel is, 0 to 255.
int Darkness(const QImage& image, int x, int y, int background) {
  return qMax(0, background - qGray(image.pixel(x, y)));
}

// Each character of a one-line text as QTextLayout places it, centred in `contents` as
// the panel draws it: its cell (from its pen position to the next) and the outline of its
// glyph, taken from the font's own data rather than from a text renderer.
struct Placed {
  QChar character;
  double left;
  double right;
  QPainterPath outline;
};
std::vector<Placed> PlaceCharacters(const QString& text, const QFont& font, QRect contents) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  const QPointF origin(contents.x() + (contents.width() - line.naturalTextWidth()) / 2,
                       contents.y() + (contents.height() - line.height()) / 2);
  std::vector<Placed> placed;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
    for (qsizetype k = 0; k < glyphs.size(); ++k) {
      const QPointF at = origin + positions[k];
      placed.push_back({QChar(), at.x(), at.x() + advances[k].x(),
                        run.rawFont().pathForGlyph(glyphs[k]).translated(at)});
    }
  }
  // One glyph per character in these Latin texts (no ligature), in their order.
  if (placed.size() != static_cast<size_t>(text.size()))
    return {};
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.left < b.left; });
  for (size_t i = 0; i < placed.size(); ++i)
    placed[i].character = text[static_cast<qsizetype>(i)];
  return placed;
}

// The total darkness of text drawn in the font on the background, as the panel centres it.
long InkOf(const QString& caption, const QFont& font, QSize size, QRect contents, QColor back) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(back);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(contents, Qt::AlignCenter | Qt::TextSingleLine, caption);
  painter.end();
  long ink = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      ink += Darkness(image, x, y, qGray(back.rgb()));
  return ink;
}

struct ExpectedGeometry {
  const char* name;
  QWidget* widget;
  QRect rect;
};

}  // namespace

class FormTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form;
  std::unique_ptr<LoopbackServer> page;

  void Query(int forma, const std::string& url) {
    form->EdtURLLei->setText(QString::fromStdString(url));
    form->CbResultado->setCurrentIndex(forma);
    form->Button1->click();
  }

  void CheckGeometry(const std::vector<ExpectedGeometry>& table) {
    for (const ExpectedGeometry& row : table) {
      QVERIFY2(row.widget->geometry() == row.rect, qPrintable(QStringLiteral("%1: got %2,%3 %4x%5")
                                                                  .arg(QLatin1String(row.name))
                                                                  .arg(row.widget->x())
                                                                  .arg(row.widget->y())
                                                                  .arg(row.widget->width())
                                                                  .arg(row.widget->height())));
    }
  }

 private slots:
  void initTestCase() {
    page = std::make_unique<LoopbackServer>(
        [](const std::string&) { return LoopbackServer::Ok(rolvane::testing::SamplePage()); });
  }

  void init() {
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
  }

  void cleanup() { form.reset(); }

  void initialState() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Consultar Rolvane"));
    QCOMPARE(form->size(), QSize(767, 512));
    QVERIFY(form->Memo1->Text().empty());
    QVERIFY(form->Memo1->WordWrap());
    QCOMPARE(form->CbResultado->count(), 3);
    QCOMPARE(form->CbResultado->itemText(0), QStringLiteral("CSV"));
    QCOMPARE(form->CbResultado->itemText(1), QStringLiteral("Json"));
    QCOMPARE(form->CbResultado->itemText(2), QStringLiteral("Insert Into"));
    QCOMPARE(form->CbResultado->currentIndex(), 0);
    QVERIFY(!form->CbResultado->isEditable());
    QCOMPARE(form->EdtURLLei->text(), Q(rolvane::kEnderecoPadrao));
    QVERIFY(form->EdtURLLei->text().startsWith(QStringLiteral("https://")));
    QVERIFY(
        form->EdtURLLei->text().endsWith(QStringLiteral("/legislacao/convenios/2015/cv146_15")));
    QCOMPARE(form->EdtURLLei->EditLabel()->text(), QStringLiteral("URL Lei"));
    QCOMPARE(form->Button1->text(), QStringLiteral("Consultar"));
    // Not the window's default button: with the focus elsewhere it is not default.
    form->EdtURLLei->setFocus();
    QVERIFY(!form->Button1->isDefault());
    form->Button1->setFocus();
    QCOMPARE(form->Label1->text(), QStringLiteral("Resultado em"));
    QVERIFY(!form->Panel1->Caption().isEmpty());
    QCOMPARE(form->Panel1->focusPolicy(), Qt::NoFocus);

    // Fonts: Tahoma 13 px everywhere, bold on the panel, the memo Courier New's metrics.
    QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(form->font().pixelSize(), 13);
    QCOMPARE(form->EdtURLLei->font().family(), QStringLiteral("Tahoma"));
    QVERIFY(form->Panel1->font().bold());
    QVERIFY(!form->font().bold() && !form->font().italic());
    QCOMPARE(form->Memo1->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(form->Memo1->font().pixelSize(), 13);
    QVERIFY(QFontInfo(form->Memo1->font()).fixedPitch());

    // Centred on the screen when first shown.
    const QPoint centre = form->screen()->availableGeometry().center();
    QVERIFY(qAbs(form->frameGeometry().center().x() - centre.x()) <= 1);
    QVERIFY(qAbs(form->frameGeometry().center().y() - centre.y()) <= 1);

    // The panel lies above the memo where they overlap.
    QCOMPARE(form->childAt(10, 500), form->Panel1);

    // The memo is editable.
    form->Memo1->setFocus();
    QTest::keyClicks(form->Memo1, QStringLiteral("typed"));
    QCOMPARE(Q(form->Memo1->Text()), QStringLiteral("typed"));
  }

  // The notice: bold Tahoma of character height 13 pixels, drawn with strokes heavier than
  // the plain face's (a bold face that is bold in name only fails), and every character
  // of it, hyphens and brackets too, where the layout puts it; nothing beyond its ends.
  void panelNoticeIsBoldAndDrawnWhole() {
    rolvane::TPanel* panel = form->Panel1;
    const QFont font = panel->font();
    const QFontInfo info(font);
    QCOMPARE(info.family(), QStringLiteral("Tahoma"));
    QCOMPARE(info.pixelSize(), 13);
    QVERIFY(info.bold());
    QCOMPARE(info.weight(), static_cast<int>(QFont::Bold));
    QVERIFY(!info.italic());
    const QString caption = panel->Caption();
    QVERIFY(caption.startsWith(QStringLiteral("Clique no resultado, ")));
    QVERIFY(caption.contains(QStringLiteral("copie-o (Ctrl+C) e cole-o")));

    const QImage drawn = panel->grab().toImage();
    QCOMPARE(drawn.size(), panel->size());
    const QRect contents = panel->contentsRect();
    const QColor background = panel->palette().color(QPalette::Button);
    const int back = qGray(background.rgb());
    const std::vector<Placed> placed = PlaceCharacters(caption, font, contents);
    QCOMPARE(placed.size(), static_cast<size_t>(caption.size()));
    QVERIFY2(
        placed.front().left >= contents.left() && placed.back().right <= contents.right(),
        qPrintable(QStringLiteral("%1..%2").arg(placed.front().left).arg(placed.back().right)));
    // What the outlines alone give, filled where the layout puts them.
    QImage outlines(drawn.size(), QImage::Format_RGB32);
    outlines.fill(background);
    {
      QPainter painter(&outlines);
      painter.setRenderHint(QPainter::Antialiasing);
      for (const Placed& p : placed)
        painter.fillPath(p.outline, Qt::black);
    }
    auto inkIn = [&](const QImage& image, double left, double right) {
      long ink = 0;
      for (int x = qMax(static_cast<int>(std::floor(left)), contents.left());
           x <= qMin(static_cast<int>(std::ceil(right)) - 1, contents.right()); ++x)
        for (int y = contents.top(); y <= contents.bottom(); ++y)
          ink += Darkness(image, x, y, back);
      return ink;
    };
    // How much of the core of a character's outline (its pixels at least half covered)
    // has ink drawn on it, with the drawing moved by dx, dy: a renderer's rounded advances
    // and hinting may put a glyph a few pixels from the layout's place (it is matched where
    // it and its neighbours fit best, then a pixel either way), and a neighbour's edge
    // covers little of another's shape: at least half of each core must be inked.
    auto covered = [&](const Placed& p, int dx, int dy) {
      int core = 0;
      int inked = 0;
      for (int x = static_cast<int>(std::floor(p.left)); x < static_cast<int>(std::ceil(p.right));
           ++x)
        for (int y = contents.top(); y <= contents.bottom(); ++y) {
          if (Darkness(outlines, x, y, back) < 128)
            continue;
          ++core;
          if (contents.contains(x + dx, y + dy) && Darkness(drawn, x + dx, y + dy, back) >= 64)
            ++inked;
        }
      return std::pair{inked, core};
    };
    for (size_t i = 0; i < placed.size(); ++i) {
      const Placed& p = placed[i];
      if (p.character.isSpace())
        continue;
      // Where the character and its neighbours fit best, then the character alone near it.
      int near = 0;
      int nearBest = -1;
      for (int dx = -3; dx <= 3; ++dx) {
        int inked = 0;
        for (size_t j = i > 0 ? i - 1 : 0; j <= qMin(i + 1, placed.size() - 1); ++j)
          inked += covered(placed[j], dx, 0).first;
        if (inked > nearBest) {
          nearBest = inked;
          near = dx;
        }
      }
      std::pair<int, int> best{0, 0};
      for (int dx = near - 1; dx <= near + 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (const auto c = covered(p, dx, dy); c.first >= best.first)
            best = c;
      QVERIFY2(best.second > 0 && best.first * 2 >= best.second,
               qPrintable(QStringLiteral("'%1' at %2..%3: %4 of %5 pixels drawn")
                              .arg(p.character)
                              .arg(p.left)
                              .arg(p.right)
                              .arg(best.first)
                              .arg(best.second)));
    }
    // Nothing beyond the ends of the text.
    QCOMPARE(inkIn(drawn, contents.left(), placed.front().left - 2), 0L);
    QCOMPARE(inkIn(drawn, placed.back().right + 2, contents.right() + 1), 0L);

    // Heavier than the same text in the plain face, drawn the same way.
    QFont plain = font;
    plain.setBold(false);
    const long bold = InkOf(caption, font, panel->size(), panel->contentsRect(), background);
    const long regular = InkOf(caption, plain, panel->size(), panel->contentsRect(), background);
    QVERIFY2(bold * 100 >= regular * 125,
             qPrintable(QStringLiteral("bold %1, plain %2").arg(bold).arg(regular)));
  }

  // The fonts every control is drawn with, as the font system resolved them: Tahoma
  // 13 pixels high, and in the memo a face whose characters are all one width.
  void controlsAreDrawnInTheirFonts() {
    QWidget* const tahoma[] = {form.get(),
                               form->Label1,
                               form->Button1,
                               form->EdtURLLei,
                               form->EdtURLLei->EditLabel(),
                               form->CbResultado,
                               form->Panel1};
    for (QWidget* widget : tahoma) {
      const QFontInfo info(widget->font());
      QVERIFY2(info.family() == QStringLiteral("Tahoma") && info.pixelSize() == 13,
               qPrintable(widget->metaObject()->className() + QStringLiteral(": ") + info.family() +
                          QStringLiteral(" ") + QString::number(info.pixelSize())));
    }
    const QFontInfo memo(form->Memo1->font());
    QCOMPARE(memo.pixelSize(), 13);
    QVERIFY2(memo.fixedPitch(), qPrintable(memo.family()));
    const QFontMetricsF cells(form->Memo1->font());
    for (const QChar c : QStringLiteral("iW.m0;'ç"))
      QCOMPARE(cells.horizontalAdvance(c), cells.horizontalAdvance(QLatin1Char('m')));
  }

  void programIconInEverySize() {
    const QIcon icon = rolvane::ProgramIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
               qPrintable(QString::number(size)));
      const QImage image = icon.pixmap(QSize(size, size)).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      // Opaque where the drawing is, clear in the rounded corner.
      QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
      QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
    // As the start routine sets it: every window shows it, and the title stays.
    QApplication::setWindowIcon(icon);
    QVERIFY(!form->windowIcon().isNull());
    QCOMPARE(form->windowTitle(), QStringLiteral("Consultar Rolvane"));
  }

  void tabOrder() {
    QCOMPARE(QApplication::focusWidget(), form->Button1);
    QWidget* const order[] = {form->Memo1, form->EdtURLLei, form->CbResultado, form->Button1};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  void geometryAtStartAndAfterResize() {
    QLabel* urlLabel = form->EdtURLLei->EditLabel();
    CheckGeometry({{"Label1", form->Label1, {664, 3, 78, 16}},
                   {"Button1", form->Button1, {8, 7, 75, 33}},
                   {"Memo1", form->Memo1, {0, 44, 767, 464}},
                   {"EdtURLLei", form->EdtURLLei, {89, 19, 569, 24}},
                   {"URL Lei", urlLabel, {89, 0, 42, 16}},
                   {"CbResultado", form->CbResultado, {664, 19, 95, 24}},
                   {"Panel1", form->Panel1, {0, 480, 767, 32}}});

    form->resize(1000, 700);
    QTRY_COMPARE(form->size(), QSize(1000, 700));
    CheckGeometry({{"Label1", form->Label1, {897, 3, 78, 16}},
                   {"Button1", form->Button1, {8, 7, 75, 33}},
                   {"Memo1", form->Memo1, {0, 44, 1000, 652}},
                   {"EdtURLLei", form->EdtURLLei, {89, 19, 802, 24}},
                   {"URL Lei", urlLabel, {89, 0, 42, 16}},
                   {"CbResultado", form->CbResultado, {897, 19, 95, 24}},
                   {"Panel1", form->Panel1, {0, 668, 1000, 32}}});

    form->resize(600, 400);
    QTRY_COMPARE(form->size(), QSize(600, 400));
    CheckGeometry({{"Label1", form->Label1, {497, 3, 78, 16}},
                   {"Button1", form->Button1, {8, 7, 75, 33}},
                   {"Memo1", form->Memo1, {0, 44, 600, 352}},
                   {"EdtURLLei", form->EdtURLLei, {89, 19, 402, 24}},
                   {"URL Lei", urlLabel, {89, 0, 42, 16}},
                   {"CbResultado", form->CbResultado, {497, 19, 95, 24}},
                   {"Panel1", form->Panel1, {0, 368, 600, 32}}});
    // The memo's lowest 28 pixels stay under the panel.
    QCOMPARE(form->Memo1->geometry().bottom() - form->Panel1->geometry().top(), 27);
  }

  // The memo reaches under the panel as drawn, but after Ctrl+End the last entry, the row
  // after it and the whole scroll bar are above the panel, at every window size.
  void endOfResultIsAboveThePanel() {
    std::vector<rolvane::Text> lines;
    for (int i = 0; i < 300; ++i)
      lines.push_back(u"01.001.00;3815.12.10;linha " + rolvane::ToText(QString::number(i)));
    rolvane::TMemo* memo = form->Memo1;
    memo->SetWordWrap(false);
    memo->AddLines(lines);
    memo->setFocus();
    const QSize sizes[] = {{767, 512}, {1000, 700}, {600, 400}};
    for (const QSize size : sizes) {
      form->resize(size);
      QTRY_COMPARE(form->size(), size);
      const int panelTop = form->Panel1->y();
      QCOMPARE(memo->geometry().bottom() + 1 - panelTop, 28);
      QCOMPARE(memo->frameRect(), memo->rect());
      auto caretRow = [&] {
        return static_cast<QWidget*>(memo)
            ->inputMethodQuery(Qt::ImCursorRectangle)
            .toRect()
            .translated(memo->pos());
      };
      QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
      QCOMPARE(memo->Caret(), (rolvane::TMemo::Pos{300, 0}));
      QVERIFY2(caretRow().bottom() < panelTop, qPrintable(QString::number(caretRow().bottom())));
      QTest::keyClick(memo, Qt::Key_Up);
      QCOMPARE(memo->Caret().line, 299);
      QVERIFY2(caretRow().bottom() < panelTop, qPrintable(QString::number(caretRow().bottom())));
      QVERIFY(caretRow().top() >= memo->y());

      const QRect text(memo->viewport()->mapTo(form.get(), QPoint()), memo->viewport()->size());
      QVERIFY2(text.bottom() < panelTop, qPrintable(QString::number(text.bottom())));
      const QScrollBar* bar = memo->verticalScrollBar();
      QVERIFY(bar->isVisible());
      QCOMPARE(bar->value(), bar->maximum());
      const QRect barRect(bar->mapTo(form.get(), QPoint()), bar->size());
      QVERIFY2(barRect.bottom() < panelTop && barRect.top() >= memo->y(),
               qPrintable(QStringLiteral("%1..%2").arg(barRect.top()).arg(barRect.bottom())));
      QCOMPARE(form->childAt(barRect.center()), bar);
    }
  }

  void csvQuery() {
    BoxCloser boxes;
    Query(0, page->Url("/cv146_15"));
    QCOMPARE(boxes.Seen().size(), size_t{0});
    QCOMPARE(Q(form->Memo1->Text()), kCsv);
    QVERIFY(!form->Memo1->WordWrap());
    QCOMPARE(form->Memo1->UpdateCount(), 0);
    QVERIFY(form->Memo1->updatesEnabled());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  void sqlQuery() {
    BoxCloser boxes;
    Query(2, page->Url());
    QCOMPARE(boxes.Seen().size(), size_t{0});
    QCOMPARE(Q(form->Memo1->Text()), kSql);
    QVERIFY(!form->Memo1->WordWrap());
  }

  void jsonQueryWrapsOneLine() {
    BoxCloser boxes;
    form->Memo1->SetWordWrap(false);
    Query(1, page->Url());
    QCOMPARE(boxes.Seen().size(), size_t{0});
    QVERIFY(form->Memo1->WordWrap());
    QCOMPARE(form->Memo1->LineCount(), 1);
    const QString text = Q(form->Memo1->Text());
    QVERIFY(text.startsWith(QStringLiteral("{\"ownsObjects\":true,\"listHelper\":[3],")));
    QVERIFY(text.endsWith(QStringLiteral("}\r\n")));
  }

  // Select all and copy, as a user does, after a query through the button: the clipboard
  // holds every line exactly, each ended by CR LF, in every form.
  void copiedResultIsExact() {
    LoopbackServer separators(
        [](const std::string&) { return LoopbackServer::Ok(SeparatorsPage()); });
    const std::string url = separators.Url("/cv146_15");
    struct Case {
      int forma;
      QString want;
      int rows;
    };
    const Case cases[] = {
        {0, kSeparatorsCsv, 2},
        {1, CliWithCrLf(url, "json"), -1},
        {2, CliWithCrLf(url, "sql"), 2},
    };
    QVERIFY(cases[1].want.contains(QStringLiteral("\\u00A0")));  // ASCII-only JSON
    QVERIFY(cases[2].want.contains(QChar(0x2028)));
    BoxCloser boxes;
    for (const Case& c : cases) {
      QGuiApplication::clipboard()->clear();
      Query(c.forma, url);
      QCOMPARE(boxes.Seen().size(), size_t{0});
      form->Memo1->setFocus();
      QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
      const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
      QVERIFY(copied != nullptr && copied->hasText());
      QCOMPARE(copied->text().toUtf8(), c.want.toUtf8());
      QCOMPARE(Q(form->Memo1->Text()), c.want);
      if (c.rows > 0) {
        // With word wrap off each line is one row: the separators start none.
        QVERIFY(!form->Memo1->WordWrap());
        QCOMPARE(form->Memo1->LineCount(), c.rows);
        for (int line = 0; line < c.rows; ++line)
          QCOMPARE(form->Memo1->RowsOf(line), 1);
      } else {
        QCOMPARE(form->Memo1->LineCount(), 1);
      }
    }
  }

  // The window and the command line give the same bytes for the same page, the window's
  // lines ended by CR LF where the command line's end by LF.
  void windowAndCommandLineAgree() {
    rolvane::testing::PageOptions options;
    options.rows = 2000;
    const std::string generated = rolvane::testing::GeneratePage(options);
    LoopbackServer server([&](const std::string&) { return LoopbackServer::Ok(generated); });
    const std::string url = server.Url("/cv146_15");
    const char* formats[] = {"csv", "json", "sql"};
    BoxCloser boxes;
    for (int forma = 0; forma < 3; ++forma) {
      Query(forma, url);
      QCOMPARE(boxes.Seen().size(), size_t{0});
      const QByteArray window = Q(form->Memo1->Text()).toUtf8();
      QVERIFY(window.size() > 100000);
      QCOMPARE(window, CliWithCrLf(url, formats[forma]).toUtf8());
    }
  }

  void twoQueriesInARow() {
    BoxCloser boxes;
    Query(0, page->Url());
    QCOMPARE(Q(form->Memo1->Text()), kCsv);
    Query(2, page->Url());
    QCOMPARE(Q(form->Memo1->Text()), kSql);
    Query(2, page->Url());
    QCOMPARE(Q(form->Memo1->Text()), kSql);
    QCOMPARE(boxes.Seen().size(), size_t{0});
  }

  void aPageWithTextAfterAU0000FailsInsteadOfEndingThere() {
    LoopbackServer nul([](const std::string&) {
      const std::string body = std::string("<table>ab") + '\0' + "cd</table>";
      return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
             body;
    });
    BoxCloser boxes;
    Query(0, nul.Url("/"));
    QCOMPARE(boxes.Seen().size(), size_t{1});
    QCOMPARE(boxes.Seen()[0].text,
             QStringLiteral("A p\u00E1gina tem um caractere U+0000 no byte 9 (contado a partir de "
                            "0) seguido de mais texto: lida s\u00F3 at\u00E9 ali, ela ficaria "
                            "incompleta."));
    QVERIFY(form->Memo1->Text().empty());
  }

  void failedQueryShowsOneBoxAndTheWindowStaysUsable() {
    LoopbackServer missing(NotFound);
    BoxCloser boxes;
    Query(1, page->Url());  // JSON: word wrap on, memo filled
    QVERIFY(form->Memo1->WordWrap());
    QVERIFY(!form->Memo1->Text().empty());

    const QString badUrl = QString::fromStdString(missing.Url("/nada"));
    Query(0, missing.Url("/nada"));
    QCOMPARE(boxes.Seen().size(), size_t{1});
    const rolvane::testing::SeenBox& box = boxes.Seen()[0];
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QVERIFY(box.okButton);
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QCOMPARE(box.format, Qt::PlainText);
    QCOMPARE(box.owner, form.get());
    QCOMPARE(box.title, Q(rolvane::TApplication::Title()));
    QCOMPARE(box.title, QStringLiteral("gui_form_test"));
    QVERIFY2(box.text.startsWith(QStringLiteral("Erro HTTP: 404")), qPrintable(box.text));
    QVERIFY2(box.text.contains(badUrl), qPrintable(box.text));
    // The download's message ends with a line break: no full stop is added.
    QVERIFY(box.text.endsWith(QLatin1Char('\n')));

    // The memo was emptied; address, output form and word wrap stay as they were.
    QVERIFY(form->Memo1->Text().empty());
    QCOMPARE(form->EdtURLLei->text(), badUrl);
    QCOMPARE(form->CbResultado->currentIndex(), 0);
    QVERIFY(form->Memo1->WordWrap());
    QCOMPARE(form->Memo1->UpdateCount(), 0);
    QVERIFY(form->Memo1->updatesEnabled());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // The next query works as if nothing had happened, and is drawn once, at its end.
    QTest::qWait(50);
    PaintCounter paints(form->Memo1->viewport());
    Query(0, page->Url());
    QCOMPARE(paints.count, 0);
    QTRY_VERIFY(paints.count >= 1);
    QTest::qWait(50);
    QCOMPARE(paints.count, 1);
    QCOMPARE(Q(form->Memo1->Text()), kCsv);
    QVERIFY(!form->Memo1->WordWrap());

    // A failure after CSV leaves word wrap off, even with Json chosen.
    Query(1, missing.Url());
    QCOMPARE(boxes.Seen().size(), size_t{2});
    QVERIFY(!form->Memo1->WordWrap());
    QVERIFY(form->Memo1->Text().empty());
  }

  void hourglassWhileDownloading() {
    std::vector<int> shapes;  // the pointer each time body bytes arrive
    rolvane::DownloadSettings download;
    download.progress = [&](int64_t, int64_t) {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      shapes.push_back(cursor != nullptr ? cursor->shape() : -1);
    };
    form = std::make_unique<TForm1>(download);
    form->show();
    LoopbackServer missing(NotFound);
    BoxCloser boxes;
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    Query(0, page->Url());
    Query(0, missing.Url());
    QCOMPARE(boxes.Seen().size(), size_t{1});
    // The pointer from before comes back, after success and after failure alike.
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(!shapes.empty());
    for (int shape : shapes)
      QCOMPARE(shape, static_cast<int>(Qt::WaitCursor));
  }

  void pageErrorIsShownWithAFullStop() {
    // A range without its first number fails the number conversion.
    LoopbackServer broken([](const std::string&) {
      using rolvane::testing::GuiRow;
      return LoopbackServer::Ok("<table>" + GuiRow("ITEM", "CEST", "NCM/SH", "DESCRIÇÃO") +
                                GuiRow("1.0", "01.001.00", "Capítulos a 31", "Partes") +
                                "</table>");
    });
    BoxCloser boxes;
    Query(2, broken.Url());
    QCOMPARE(boxes.Seen().size(), size_t{1});
    QCOMPARE(boxes.Seen()[0].text, QStringLiteral("'' is not a valid integer value."));
    QVERIFY(form->Memo1->Text().empty());
    QCOMPARE(form->Memo1->UpdateCount(), 0);
    Query(2, page->Url());
    QCOMPARE(Q(form->Memo1->Text()), kSql);
  }

  void clickHandlerRaisesWhenCalledDirectly() {
    LoopbackServer missing(NotFound);
    form->EdtURLLei->setText(QString::fromStdString(missing.Url()));
    form->Memo1->Add(u"old");
    QVERIFY_THROWS_EXCEPTION(rolvane::EACBrHTTPError, form->Button1Click(nullptr));
    QVERIFY(form->Memo1->Text().empty());
    QCOMPARE(form->Memo1->UpdateCount(), 0);
  }

  void enterPressesOnlyTheFocusedButton() {
    std::atomic<int> requests{0};
    LoopbackServer counting([&](const std::string&) {
      ++requests;
      return LoopbackServer::Ok(rolvane::testing::SamplePage());
    });
    BoxCloser boxes;
    form->EdtURLLei->setText(QString::fromStdString(counting.Url()));

    form->EdtURLLei->setFocus();
    QTest::keyClick(form->EdtURLLei, Qt::Key_Return);
    QTest::keyClick(form->EdtURLLei, Qt::Key_Enter);
    QCOMPARE(requests.load(), 0);
    QVERIFY(form->Memo1->Text().empty());

    form->Button1->setFocus();
    QTest::keyClick(form->Button1, Qt::Key_Return);
    QCOMPARE(requests.load(), 1);
    QCOMPARE(Q(form->Memo1->Text()), kCsv);
    QTest::keyClick(form->Button1, Qt::Key_Space);
    QCOMPARE(requests.load(), 2);
    QCOMPARE(boxes.Seen().size(), size_t{0});
  }

  void eventExceptionsReachTheErrorBox() {
    struct Case {
      std::u16string message;
      QString shown;
    };
    const Case cases[] = {
        {u"'x' is not a valid integer value", QStringLiteral("'x' is not a valid integer value.")},
        {u"ends in a colon:", QStringLiteral("ends in a colon:.")},
        {u"ends in a digit 7", QStringLiteral("ends in a digit 7.")},
        {u"ends in a stop.", QStringLiteral("ends in a stop.")},
        {u"(parenthesis)", QStringLiteral("(parenthesis)")},
        {u"line break\r\n", QStringLiteral("line break\r\n")},
        {u"<b>not mark-up</b>", QStringLiteral("<b>not mark-up</b>.")},
        {u"", QString()},
    };
    for (const Case& c : cases) {
      BoxCloser boxes;
      Thrower thrower(c.message);
      QEvent event(QEvent::User);
      QCoreApplication::sendEvent(&thrower, &event);
      QCOMPARE(boxes.Seen().size(), size_t{1});
      QCOMPARE(boxes.Seen()[0].text, c.shown);
      QCOMPARE(boxes.Seen()[0].icon, QMessageBox::Critical);
      QCOMPARE(boxes.Seen()[0].format, Qt::PlainText);
    }
    // The loop goes on: a query still works.
    BoxCloser boxes;
    Query(0, page->Url());
    QCOMPARE(Q(form->Memo1->Text()), kCsv);
  }
};

int main(int argc, char** argv) {
  return rolvane::testing::RunGuiTest<FormTest>(argc, argv);
}

#include "gui_form_test.moc"
