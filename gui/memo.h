// The result box: a plain-text editor of our own that keeps its text as a list of lines
// (UTF-16, each line exactly as it was added) and lays out only the rows it draws, so a
// table of a hundred thousand lines, or one JSON line of many megabytes, fills and scrolls
// at once. Its text is every line ended by CR LF; copying gives exactly the selected
// characters of that text.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QPoint>
#include <QString>
#include <QTextLayout>

class QMenu;
class QMimeData;
#include <array>
#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/text_ops.h"

namespace rolvane {

class TMemo : public QAbstractScrollArea {
 public:
  // A place in the text: before unit `col` (UTF-16) of line `line`.
  struct Pos {
    int line = 0;
    qsizetype col = 0;
    friend bool operator==(Pos, Pos) = default;
    friend auto operator<=>(Pos, Pos) = default;
  };

  explicit TMemo(QWidget* parent = nullptr);

  void Clear();
  // Appends the line as it is: no character of it is altered, none starts another line.
  // Text typed after the last line break stays a line of its own.
  void Add(TextView line);
  // Appends the lines in order, as Add would one by one, in one step.
  void AddLines(std::vector<rolvane::Text> lines);
  // Every line of the memo, each ended by CR LF; text typed after the last line break has
  // none.
  rolvane::Text Text() const;
  int LineCount() const;
  // Rows on screen: a line is one row with word wrap off, and as many as it wraps into
  // with word wrap on. The place after the last line break is a row of its own.
  int RowCount();
  int RowsOf(int line);
  // Where each row of the line begins (0 first).
  std::vector<qsizetype> RowBegins(int line);

  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);

  // Drawing stops when the count goes from 0 to 1 and resumes, with one repaint, when it
  // returns to 0. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // What the user's keys and menu do.
  void SelectAll();
  bool HasSelection() const { return caret_ != anchor_; }
  // The selected characters, line breaks as CR LF.
  QString SelectedText() const;
  void Copy() const;
  void Cut();
  void Paste();
  void DeleteSelection();
  // Replaces the selection with the text, as typing does; CR LF, CR and LF start new lines.
  void InsertText(QStringView text);
  Pos Caret() const { return caret_; }
  Pos Anchor() const { return anchor_; }
  // The context menu: cut, copy, paste, delete and select all; the caller owns it.
  QMenu* CreateContextMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // One row on screen: units [begin, end) of a line.
  struct Row {
    int line;
    qsizetype begin;
    qsizetype end;
  };
  // The part of a row that is laid out, and where it starts within the row.
  struct Piece {
    Row row;
    qsizetype begin;
    qsizetype end;
    qreal x;
  };
  // A place the mouse or a key points at; rowEnd: at the end of a wrapped row.
  struct Hit {
    Pos pos;
    bool rowEnd;
  };

  // Width model: the advance of each character in the memo's font, for wrapping and for
  // finding places in rows too long to lay out whole.
  qreal Advance(char32_t code);
  void ResetMetrics();
  // Appends to `out` where the line's rows begin after the row that begins at `from`, for a
  // width of `width`. With `stop`, ends right after a break for which it returns true.
  void WrapLine(const rolvane::Text& line, qreal width, qsizetype from, std::vector<qsizetype>& out,
                const std::function<bool(qsizetype)>& stop = nullptr);
  // After an edit inside one line: rewraps only from the row before the edit until the rows
  // meet the old ones again. Returns false where the whole layout must be redone.
  bool RewrapEdit(int line, qsizetype col, qsizetype removed, qsizetype inserted);
  qreal ModelX(const rolvane::Text& line, qsizetype from, qsizetype to);
  qsizetype ModelColumn(const rolvane::Text& line, qsizetype from, qsizetype to, qreal x);

  void EnsureLayout();
  void Invalidate();
  Row RowAt(int row) const;
  int RowOf(Pos pos) const;
  int RowsOfLine(int line) const;
  int VisibleRows() const;
  qreal TextWidth() const;
  void UpdateScrollBar();

  Piece PieceAround(int row, qsizetype col);
  std::unique_ptr<QTextLayout> LayOut(const Piece& piece) const;
  qreal CaretX();
  Hit PosAt(QPoint point);
  QRect CaretRect();

  void MoveCaret(Pos to, bool select, bool atRowEnd = false);
  void EnsureCaretVisible();
  void Replace(Pos from, Pos to, QStringView text);
  Pos SelectionStart() const { return std::min(caret_, anchor_); }
  Pos SelectionEnd() const { return std::max(caret_, anchor_); }
  Pos EndOfText() const;
  Pos NextChar(Pos pos) const;
  Pos PreviousChar(Pos pos) const;
  Pos NextWord(Pos pos) const;
  Pos PreviousWord(Pos pos) const;
  Hit RowStep(int rows);
  QMimeData* SelectionMimeData() const;
  void SelectWordAt(Pos pos);
  void RestartBlink();

  // The text: every line without its line break; the last entry is what follows the last
  // line break (empty unless the user typed there).
  std::vector<rolvane::Text> lines_{rolvane::Text()};
  bool wordWrap_ = true;
  int updateCount_ = 0;

  Pos caret_;
  Pos anchor_;
  // The caret stands at the end of a wrapped row, not at the start of the next one.
  bool caretAtRowEnd_ = false;
  qreal goalX_ = -1;   // the column Up and Down keep to, as an x in the row
  qreal xOffset_ = 0;  // sideways scroll with word wrap off

  // Rows with word wrap on: line L has rows rowStart_[L] .. rowStart_[L + 1] - 1; the rows
  // after its first begin at breaks_[rowStart_[L] - L ...].
  bool layoutValid_ = false;
  qreal wrapWidth_ = 0;
  std::optional<Pos> keepTop_;  // the row to keep at the top when the layout is redone
  std::vector<int> rowStart_;
  std::vector<qsizetype> breaks_;

  std::array<qreal, 128> asciiAdvance_{};
  QHash<char32_t, qreal> otherAdvance_;
  qreal tabStop_ = 8;
  int rowHeight_ = 16;
  qreal ascent_ = 12;

  QBasicTimer blink_;
  bool caretOn_ = false;
  QPoint dragStart_;
  bool dragPending_ = false;
  bool selecting_ = false;
};

}  // namespace rolvane
