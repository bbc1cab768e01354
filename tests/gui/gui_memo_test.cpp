// The memo: lines ended by CR LF, characters kept as added, the counted update bracket,
// exact copies, wrapping, and editing by keys and mouse.
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

#include "gui/fonts.h"
#include "gui/memo.h"
#include "gui/qt_text.h"
#include "tests/gui/gui_test_support.h"

using rolvane::Text;
using rolvane::TMemo;

namespace {
QString Q(rolvane::TextView text) {
  return rolvane::ToQString(text);
}

QString Clipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr ? data->text() : QString();
}

// Lines a plain-text widget would be tempted to change: separators, a no-break space,
// tabs, controls, a character outside the BMP, a lone surrogate, blanks at the ends.
const Text kAwkwardLines[] = {
    u"  blanks around  ",
    u"Pe\u00E7as p/ m\u00E1quinas \u00A0no-break",
    u"tab\there;\t;end\t",
    u"line\u2028separator and paragraph\u2029separator",
    u"\U0001F600 outside the BMP, lone \xD800 surrogate",
    u"control \x01\x1F\x7F\x85 characters",
    u"",
};
// The pixels of the first row that stand out from the row's background, as read at the
// row's top pixel line, which no glyph of these lines reaches.
std::vector<bool> InkOfFirstRow(const QImage& image, int top, int height) {
  std::vector<bool> ink;
  ink.reserve(static_cast<size_t>(image.width() * height));
  for (int x = 0; x < image.width(); ++x) {
    const QColor background = image.pixelColor(x, top);
    for (int y = top; y < top + height; ++y) {
      const QColor c = image.pixelColor(x, y);
      ink.push_back(
          std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                    std::abs(c.blue() - background.blue())}) > 40);
    }
  }
  return ink;
}
}  // namespace

class MemoTest : public QObject {
  Q_OBJECT

 private slots:
  void linesAreEndedByCrLf() {
    TMemo memo;
    QCOMPARE(Q(memo.Text()), QString());
    QCOMPARE(memo.LineCount(), 0);
    memo.Add(u"a");
    memo.Add(u"");
    memo.Add(u"b;c");
    QCOMPARE(Q(memo.Text()), Q(u"a\r\n\r\nb;c\r\n"));
    QCOMPARE(memo.LineCount(), 3);
    memo.Clear();
    QVERIFY(memo.Text().empty());
    memo.Add(u"x");
    QCOMPARE(Q(memo.Text()), Q(u"x\r\n"));
  }

  void charactersPassUnchanged() {
    const Text cases[] = {
        u"  blanks around  ",
        u"Pe\u00E7as p/ m\u00E1quinas \u00A0no-break",
        u"50% \\ \"quoted\" 'single' \t tab",
        u"\U0001F600 outside the BMP",
        u"\u2028line separator kept",
    };
    for (const Text& line : cases) {
      TMemo memo;
      memo.Add(line);
      QCOMPARE(Q(memo.Text()), Q(line + u"\r\n"));
    }
  }

  // Select all and copy, by keys and by the context menu: every character as added, each
  // line ended by CR LF.
  void copyIsExact() {
    TMemo memo;
    Text want;
    for (const Text& line : kAwkwardLines) {
      memo.Add(line);
      want += line + u"\r\n";
    }
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Clipboard(), Q(want));

    QGuiApplication::clipboard()->clear();
    std::unique_ptr<QMenu> menu(memo.CreateContextMenu());
    QAction* copy = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == QStringLiteral("Copiar"))
        copy = action;
    QVERIFY(copy != nullptr && copy->isEnabled());
    copy->trigger();
    QCOMPARE(Clipboard(), Q(want));

    // With word wrap off no character starts a row of its own.
    memo.SetWordWrap(false);
    for (int line = 0; line < memo.LineCount(); ++line)
      QCOMPARE(memo.RowsOf(line), 1);
  }

  // A selection made with the keys gives exactly its characters, line breaks as CR LF.
  void copyOfAPartIsExact() {
    TMemo memo;
    memo.Add(u"ab\u00A0c");
    memo.Add(u"\U0001F600d");
    memo.show();
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_Right);
    QTest::keyClick(&memo, Qt::Key_Right);
    for (int i = 0; i < 4; ++i)  // the no-break space, c, the line break, the emoji
      QTest::keyClick(&memo, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(memo.SelectedText(), QString::fromUtf16(u"\u00A0c\r\n\U0001F600"));
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Clipboard(), QString::fromUtf16(u"\u00A0c\r\n\U0001F600"));
    QTest::keyClick(&memo, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(memo.SelectedText(), QString::fromUtf16(u"\u00A0c\r\n\U0001F600d"));
  }

  // One long line without blanks (the JSON result) wraps at the right edge into rows that
  // together hold it exactly; with word wrap off it is one row again.
  void longLineWraps() {
    TMemo memo;
    memo.resize(400, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    Text json = u"[";
    for (int i = 0; i < 20000; ++i)
      json += u"{\"FCEST\":\"01.001.00\",\"FNCM\":\"3815.12.10\"},";
    json += u"]";
    memo.Add(json);
    const int rows = memo.RowsOf(0);
    const int columns = static_cast<int>(json.size()) / rows;
    QVERIFY2(columns > 20 && columns < 80, qPrintable(QString::number(columns)));
    // Wider, fewer rows.
    memo.resize(800, 300);
    QTRY_VERIFY(memo.RowsOf(0) < rows * 6 / 10);
    memo.SetWordWrap(false);
    QCOMPARE(memo.RowsOf(0), 1);
    memo.SetWordWrap(true);
    memo.SelectAll();
    QCOMPARE(memo.SelectedText(), Q(json + u"\r\n"));
    // Ctrl+End reaches the end of the line, and typing there changes only that place.
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&memo, QStringLiteral("x"));
    QCOMPARE(Q(memo.Text()), Q(json + u"\r\nx"));
  }

  // Typing in a wrapped line rewraps only around the edit; the rows must be those of
  // wrapping the whole text afresh.
  void editsRewrapAsAFreshLayoutDoes() {
    TMemo memo;
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    Text words;
    for (int i = 0; i < 400; ++i)
      words += (i % 7 == 0) ? u"palavra-muito-comprida-sem-brancos " : (i % 3 ? u"de " : u"NCM ");
    memo.Add(u"antes");
    memo.Add(words);
    memo.Add(u"depois");
    memo.setFocus();
    QRandomGenerator random(7);
    const QString keys[] = {QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("\u00E1"),
                            QStringLiteral("\U0001F600"), QStringLiteral("longo-sem-branco")};
    for (int step = 0; step < 300; ++step) {
      memo.SelectAll();
      QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
      QTest::keyClick(&memo, Qt::Key_Down);
      const int col = random.bounded(static_cast<int>(words.size() / 2));
      for (int i = 0; i < col % 40; ++i)
        QTest::keyClick(&memo, Qt::Key_Right);
      for (int i = 0; i < col / 40; ++i)
        QTest::keyClick(&memo, Qt::Key_Down);
      const int what = random.bounded(7);
      if (what < 5) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, keys[what]);
        QApplication::sendEvent(&memo, &key);
      } else {
        QTest::keyClick(&memo, what == 5 ? Qt::Key_Backspace : Qt::Key_Delete);
      }
      const std::vector<qsizetype> rows = memo.RowBegins(1);
      memo.SetWordWrap(false);
      memo.SetWordWrap(true);
      QCOMPARE(memo.RowBegins(1), rows);
      QCOMPARE(memo.RowsOf(0), 1);
      QCOMPARE(memo.RowsOf(2), 1);
    }
  }

  // With word wrap off a very long row is laid out only around the place shown: the view
  // follows the caret sideways, and a click lands on the character under it.
  void longRowScrollsSideways() {
    TMemo memo;
    memo.SetWordWrap(false);
    memo.resize(400, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const Text line = Text(50000, u'a') + u"\tFIM";
    memo.Add(line);
    memo.Add(u"short");
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_End);
    QCOMPARE(memo.Caret(), (TMemo::Pos{0, 50004}));
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(4, 6));
    const qsizetype shown = memo.Caret().col;
    QVERIFY2(shown > 49900 && shown < 50004, qPrintable(QString::number(shown)));
    QTest::keyClick(&memo, Qt::Key_Down);
    QCOMPARE(memo.Caret(), (TMemo::Pos{1, 5}));
    QTest::keyClick(&memo, Qt::Key_Up);
    QCOMPARE(memo.Caret().line, 0);
    QVERIFY(std::abs(memo.Caret().col - shown) < 50);
    QTest::keyClicks(&memo, QStringLiteral("x"));
    QTest::keyClick(&memo, Qt::Key_Home);
    QCOMPARE(memo.Caret(), (TMemo::Pos{0, 0}));
    QCOMPARE(memo.LineCount(), 2);
    QCOMPARE(static_cast<qsizetype>(memo.Text().size()),
             static_cast<qsizetype>(line.size() + 1 + 2 + 5 + 2));
  }

  // Typing, line breaks, deleting and selecting with the keys and the mouse.
  void editing() {
    TMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setFocus();
    QTest::keyClicks(&memo, QStringLiteral("abc"));
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, QStringLiteral("d"));
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00E9"));
    QApplication::sendEvent(&memo, &accented);
    QTest::keyClicks(&memo, QStringLiteral("f"));
    QCOMPARE(Q(memo.Text()), QStringLiteral("abc\r\nd\u00E9f"));
    QCOMPARE(memo.LineCount(), 2);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QTest::keyClick(&memo, Qt::Key_Home);
    QTest::keyClick(&memo, Qt::Key_Backspace);  // joins the lines
    QCOMPARE(Q(memo.Text()), QStringLiteral("abcd\u00E9"));
    QTest::keyClick(&memo, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&memo, Qt::Key_Delete);
    QCOMPARE(Q(memo.Text()), QStringLiteral("abd\u00E9"));
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(Clipboard(), QStringLiteral("abd\u00E9"));
    QVERIFY(memo.Text().empty());
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Q(memo.Text()), QStringLiteral("abd\u00E9abd\u00E9"));

    // A click puts the caret there; a shift-click selects up to it; a double click a word.
    memo.Clear();
    memo.Add(u"primeira linha");
    memo.Add(u"segunda linha");
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(2, 6));
    QCOMPARE(memo.Caret(), (TMemo::Pos{0, 0}));
    const int rowHeight = QFontMetrics(memo.font()).height();
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(memo.viewport()->width() - 2, 6 + rowHeight));
    QCOMPARE(memo.SelectedText(), QStringLiteral("primeira linha\r\nsegunda linha"));
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, QPoint(4 + 2, 6));
    QCOMPARE(memo.SelectedText(), QStringLiteral("primeira"));
  }

  // Selected text shows every glyph it shows unselected, wherever the selection begins and
  // ends: accents, and letters next to the selection's edges, included.
  void selectionDrawsEveryGlyph() {
    QWidget window;
    window.resize(560, 120);
    auto* memo = new TMemo(&window);
    memo->setFont(rolvane::FonteCourierNew());
    memo->setGeometry(0, 0, 560, 80);
    memo->Add(u"cer\u00E2mica endurecida met\u00E1lica d'\u00E1gua; Pe\u00E7as p/ m\u00E1quinas");
    memo->Add(u"segunda");
    // The focus elsewhere: no caret in the pictures.
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 90, 100, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    const int top = 4;
    const int height = QFontMetrics(memo->font()).height();
    const std::vector<bool> plain = InkOfFirstRow(memo->viewport()->grab().toImage(), top, height);
    QVERIFY(std::count(plain.begin(), plain.end(), true) > 300);
    // The font is monospaced: one cell per character, ink counted cell by cell.
    const qreal cell = QFontMetricsF(memo->font()).horizontalAdvance(QLatin1Char('m'));
    auto inkPerCell = [&](const std::vector<bool>& ink) {
      std::vector<int> cells(60);
      for (size_t i = 0; i < ink.size(); ++i) {
        const int x = static_cast<int>(i) / height;
        const auto at = static_cast<size_t>(std::floor((x - 4) / cell));
        if (ink[i] && x >= 4 && at < cells.size())
          ++cells[at];
      }
      return cells;
    };
    const std::vector<int> plainCells = inkPerCell(plain);

    const int selections[][2] = {{0, 60}, {3, 12}, {2, 4}, {4, 13}, {13, 27}, {9, 10}, {20, 55}};
    for (const auto& [from, to] : selections) {
      QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
      for (int i = 0; i < from; ++i)
        QTest::keyClick(memo, Qt::Key_Right);
      for (int i = from; i < to; ++i)
        QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
      QVERIFY(memo->HasSelection());
      const std::vector<bool> shown =
          InkOfFirstRow(memo->viewport()->grab().toImage(), top, height);
      const std::vector<int> shownCells = inkPerCell(shown);
      // A lost letter leaves its cell (nearly) empty, a lost base under an accent leaves
      // the accent alone; edges drawn on another background differ by a few pixels.
      for (size_t at = 0; at < plainCells.size(); ++at)
        QVERIFY2(shownCells[at] * 10 >= plainCells[at] * 6,
                 qPrintable(QStringLiteral("selection %1..%2, character %3: %4 of %5 pixels")
                                .arg(from)
                                .arg(to)
                                .arg(at)
                                .arg(shownCells[at])
                                .arg(plainCells[at])));
    }
  }

  void typedTextKeepsItsLine() {
    TMemo memo;
    memo.InsertText(u"typed");
    memo.Add(u"added");
    QCOMPARE(Q(memo.Text()), Q(u"typed\r\nadded\r\n"));
  }

  void updateBracketIsCounted() {
    TMemo memo;
    memo.show();
    QVERIFY(memo.updatesEnabled());
    memo.BeginUpdate();
    memo.BeginUpdate();
    QCOMPARE(memo.UpdateCount(), 2);
    QVERIFY(!memo.updatesEnabled());
    memo.Add(u"one");
    memo.EndUpdate();
    QVERIFY(!memo.updatesEnabled());
    memo.Add(u"two");
    // The lines are there while drawing is held back.
    QCOMPARE(Q(memo.Text()), Q(u"one\r\ntwo\r\n"));
    memo.EndUpdate();
    QCOMPARE(memo.UpdateCount(), 0);
    QVERIFY(memo.updatesEnabled());
    memo.EndUpdate();  // unmatched: nothing happens
    QCOMPARE(memo.UpdateCount(), 0);
    QVERIFY(memo.updatesEnabled());
    QCOMPARE(Q(memo.Text()), Q(u"one\r\ntwo\r\n"));
  }

  void clearInsideBracket() {
    TMemo memo;
    memo.Add(u"old");
    memo.BeginUpdate();
    memo.Clear();
    memo.Add(u"new");
    memo.EndUpdate();
    QCOMPARE(Q(memo.Text()), Q(u"new\r\n"));
  }

  void manyLinesInOneBracket() {
    TMemo memo;
    Text want;
    memo.BeginUpdate();
    for (int i = 0; i < 20000; ++i) {
      const Text line = u"linha " + rolvane::ToText(QString::number(i));
      memo.Add(line);
      want += line + u"\r\n";
    }
    memo.EndUpdate();
    QCOMPARE(memo.LineCount(), 20000);
    QCOMPARE(Q(memo.Text()), Q(want));
  }

  void wordWrapAndScrollBars() {
    TMemo memo;
    QVERIFY(memo.WordWrap());
    memo.SetWordWrap(false);
    QVERIFY(!memo.WordWrap());
    memo.SetWordWrap(true);
    QVERIFY(memo.WordWrap());
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
};

int main(int argc, char** argv) {
  return rolvane::testing::RunGuiTest<MemoTest>(argc, argv);
}

#include "gui_memo_test.moc"
