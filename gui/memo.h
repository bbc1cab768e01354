// The result box: a plain-text editor of our own over its text model (the lines, each
// exactly as it was added) and its row layout, which lays out only the rows it draws, so a
// table of a hundred thousand lines, or one JSON line of many megabytes, fills and scrolls
// at once. Its text is every line ended by CR LF; copying gives exactly the selected
// characters of that text.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

#include "core/text_ops.h"
#include "gui/memo_layout.h"
#include "gui/memo_text.h"

class QMenu;
class QPainter;
class QMimeData;

namespace rolvane {

class TMemo : public QAbstractScrollArea {
 public:
  using Pos = TMemoPos;

  explicit TMemo(QWidget* parent = nullptr);

  void Clear();
  // Appends the line as it is: no character of it is altered, none starts another line.
  // Text typed after the last line break stays a line of its own.
  void Add(TextView line);
  // Appends the lines in order, as Add would one by one, in one step.
  void AddLines(std::vector<rolvane::Text> lines);
  // Every line of the memo, each ended by CR LF; text typed after the last line break has
  // none.
  rolvane::Text Text() const { return text_.Text(); }
  int LineCount() const { return text_.LineCount(); }
  // Rows on screen: a line is one row with word wrap off, and as many as it wraps into
  // with word wrap on. The place after the last line break is a row of its own.
  int RowCount();
  int RowsOf(int line);
  // Where each row of the line begins (0 first).
  std::vector<qsizetype> RowBegins(int line);

  bool WordWrap() const { return layout_.WordWrap(); }
  void SetWordWrap(bool on);

  // Drawing stops when the count goes from 0 to 1 and resumes, with one repaint, when it
  // returns to 0. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // What the user's keys and menu do.
  void SelectAll();
  bool HasSelection() const { return text_.HasSelection(); }
  // The selected characters, line breaks as CR LF.
  QString SelectedText() const { return text_.SelectedText(); }
  void Copy() const;
  void Cut();
  void Paste();
  void DeleteSelection();
  // Replaces the selection with the text, as typing does; CR LF, CR and LF start new lines.
  void InsertText(QStringView text);
  Pos Caret() const { return text_.Caret(); }
  Pos Anchor() const { return text_.Anchor(); }
  // The context menu: cut, copy, paste, delete and select all; the caller owns it.
  QMenu* CreateContextMenu();

  // The lowest `pixels` of the memo lie under another control: the text area and the
  // scroll bar end above them, so the last row and the scroll bar's lower arrow can be
  // seen. The memo itself keeps its size.
  void SetCoveredBottom(int pixels);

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
  using Row = TMemoLayout::Row;
  using Hit = TMemoLayout::Hit;

  void ApplyCoveredBottom();
  void EnsureLayout();
  void Invalidate();
  // The caret's row keeps to the end of a wrapped row where it was put there.
  int RowOf(Pos pos) const;
  int VisibleRows() const;
  qreal TextWidth() const;
  void UpdateScrollBar();

  void PaintRow(QPainter& painter, int row, int top, bool caretRow);
  qreal CaretX();
  Hit PosAt(QPoint point);
  QRect CaretRect();

  void MoveCaret(Pos to, bool select, bool atRowEnd = false);
  void EnsureCaretVisible();
  void Replace(Pos from, Pos to, QStringView text);
  Hit RowStep(int rows);
  QMimeData* SelectionMimeData() const;
  void SelectWordAt(Pos pos);
  void RestartBlink();

  TMemoText text_;
  TMemoLayout layout_{text_};
  int updateCount_ = 0;
  int coveredBottom_ = 0;
  QWidget* scrollBarFoot_ = nullptr;  // the covered part of the scroll bar's column

  // The caret stands at the end of a wrapped row, not at the start of the next one.
  bool caretAtRowEnd_ = false;
  qreal goalX_ = -1;            // the column Up and Down keep to, as an x in the row
  qreal xOffset_ = 0;           // sideways scroll with word wrap off
  std::optional<Pos> keepTop_;  // the row to keep at the top when the layout is redone

  QBasicTimer blink_;
  bool caretOn_ = false;
  QPoint dragStart_;
  bool dragPending_ = false;
  bool selecting_ = false;
};

}  // namespace rolvane
