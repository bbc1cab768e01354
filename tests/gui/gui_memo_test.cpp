// The memo: lines ended by CR LF, characters kept as added, the counted update bracket.
#include <QtTest>

#include "gui_test_support.h"
#include "memo.h"
#include "qt_text.h"

using rolvane::Text;
using rolvane::TMemo;

namespace {
QString Q(rolvane::TextView text) {
  return rolvane::ToQString(text);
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
