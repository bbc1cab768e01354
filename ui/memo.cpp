#include "memo.h"

#include <QTextBlock>
#include <QTextDocument>

#include "qt_text.h"

namespace rolvane {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // No horizontal bar: with wrapping off the view still follows the caret sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A long line without blanks (the JSON result) must still wrap at the right edge.
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  SetWordWrap(true);
  // Tab moves the focus on, as in the other controls.
  setTabChangesFocus(true);
}

void TMemo::Clear() {
  if (updateCount_ == 0) {
    clear();
    return;
  }
  editCursor_.select(QTextCursor::Document);
  editCursor_.removeSelectedText();
}

void TMemo::Add(TextView line) {
  QTextCursor cursor = updateCount_ > 0 ? editCursor_ : QTextCursor(document());
  cursor.movePosition(QTextCursor::End);
  // Text typed after the last line break stays a line of its own.
  if (!cursor.block().text().isEmpty())
    cursor.insertBlock();
  QString text = ToQString(line);
  text += QChar(u'\n');
  cursor.insertText(text);
}

Text TMemo::Text() const {
  rolvane::Text text;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    text += ToText(block.text());
    if (block.next().isValid())
      text += u"\r\n";
  }
  return text;
}

int TMemo::LineCount() const {
  const int blocks = document()->blockCount();
  return document()->lastBlock().text().isEmpty() ? blocks - 1 : blocks;
}

bool TMemo::WordWrap() const {
  return lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TMemo::SetWordWrap(bool on) {
  setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::BeginUpdate() {
  if (updateCount_++ > 0)
    return;
  setUpdatesEnabled(false);
  // One edit block: the document is laid out once, when the block ends. Undo would keep
  // a second copy of a long result, so it is off while lines are added.
  document()->setUndoRedoEnabled(false);
  editCursor_ = QTextCursor(document());
  editCursor_.beginEditBlock();
}

void TMemo::EndUpdate() {
  if (updateCount_ == 0)
    return;
  if (--updateCount_ > 0)
    return;
  editCursor_.endEditBlock();
  editCursor_ = QTextCursor();
  document()->setUndoRedoEnabled(true);
  setUpdatesEnabled(true);
}

}  // namespace rolvane
