/*
 * Joins a text model, which holds the lines, the caret and the selection, to a layout that maps
 * them to screen rows, and handles drawing, scrolling, keys and mouse. Changes mark the layout
 * invalid and EnsureLayout redoes it when rows are next needed, so a run of added lines costs one
 * layout. Edits by key, paste or input method go through Replace, then MoveCaret, which scrolls to
 * the caret and restarts its blinking. The vertical scroll bar's value is the top row's number,
 * from which painting and hit testing count.
 */
#include "gui/memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

#include "gui/memo_units.h"

namespace rolvane {

namespace {

constexpr int kMarginX = 4;
constexpr int kMarginTop = 4;
// Rows with more characters than this are drawn only in part, around the middle of the view; see
// PaintRow.
constexpr qsizetype kLongRow = TMemoLayout::kLongRow;

}  // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  // With the bar there even when nothing scrolls, the text width, and so the wrapping, does not
  // depend on the number of rows.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // No horizontal bar: with wrapping off the view still follows the caret sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // Without this attribute Qt sends the memo no input method events.
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // The layout measures with this font, so it must have one before the first rows are laid out;
  // changeEvent passes on later changes.
  layout_.SetFont(font());
}

// --- the text ---

void TMemo::Clear() {
  text_.Clear();
  caretAtRowEnd_ = false;
  goalX_ = -1;
  xOffset_ = 0;
  {
    // The signal would only lead to scrollContentsBy and a repaint, which Invalidate asks for
    // anyway.
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setValue(0);
  }
  Invalidate();
}

void TMemo::Add(TextView line) {
  text_.Add(line);
  Invalidate();
}

void TMemo::AddLines(std::vector<rolvane::Text> lines) {
  if (lines.empty())
    return;
  text_.AddLines(std::move(lines));
  Invalidate();
}

// --- word wrap and the update bracket ---

void TMemo::SetWordWrap(bool on) {
  if (layout_.WordWrap() == on)
    return;
  // Rows can be looked up only in a valid layout; with none, there is no top row to keep.
  if (layout_.Valid() && updateCount_ == 0) {
    // The line at the top stays at the top.
    const Row top = layout_.RowAt(std::min(verticalScrollBar()->value(), RowCount() - 1));
    keepTop_ = Pos{top.line, layout_.WordWrap() ? top.begin : 0};
  }
  layout_.SetWordWrap(on);
  xOffset_ = 0;
  Invalidate();
}

void TMemo::BeginUpdate() {
  // Brackets nest: two BeginUpdate calls count 0, 1, 2, and only the first one turns drawing off.
  if (updateCount_++ > 0)
    return;
  setUpdatesEnabled(false);
}

void TMemo::EndUpdate() {
  if (updateCount_ == 0)
    return;
  if (--updateCount_ > 0)
    return;
  // The count is 0 again by now, so this invalidates as usual; turning updates back on then brings
  // the one repaint.
  Invalidate();
  setUpdatesEnabled(true);
}

void TMemo::Invalidate() {
  // Only a mark: the rows are worked out in the next EnsureLayout. Row numbers taken before this
  // call must not be used after it.
  layout_.Invalidate();
  if (updateCount_ == 0)
    viewport()->update();
}

// --- what another control covers ---

void TMemo::SetCoveredBottom(int pixels) {
  // Kept in a field because a change of style can alter the frame, and the inset must then be
  // worked out again from the same number.
  coveredBottom_ = std::max(0, pixels);
  ApplyCoveredBottom();
}

// The frame's lower edge lies under the covered part too, so the text area gives up only
// the rest.
void TMemo::ApplyCoveredBottom() {
  // With 20 pixels covered and a frame 2 pixels thick, the inset is 18. A covered strip no higher
  // than the frame gives 0.
  const int inset = std::max(0, coveredBottom_ - contentsMargins().bottom());
  setViewportMargins(0, 0, 0, inset);
  // The foot is created at the first inset above 0 and kept from then on, resized or hidden as the
  // inset changes.
  if (scrollBarFoot_ == nullptr) {
    if (inset == 0)
      return;
    scrollBarFoot_ = new QWidget(this);
    // The viewport's margins do not shorten the scroll bar. This widget below it does, by taking
    // up the lowest part of its column.
    addScrollBarWidget(scrollBarFoot_, Qt::AlignBottom);
  }
  scrollBarFoot_->setFixedHeight(inset);
  scrollBarFoot_->setVisible(inset > 0);
}

// --- rows ---

qreal TMemo::TextWidth() const {
  // A viewport 300 pixels wide leaves 292 for text. The lower bound keeps the width usable when
  // the memo is narrower than its margins.
  return std::max<qreal>(layout_.MinimumWidth(), viewport()->width() - 2 * kMarginX);
}

// Only the rows drawn are laid out as text, in paintEvent.
void TMemo::EnsureLayout() {
  if (layout_.Valid())
    return;
  layout_.LayOutRows(TextWidth());
  // The range must be set before the value below, since a scroll bar cuts its value to its range.
  UpdateScrollBar();
  if (keepTop_) {
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setValue(RowOf(*keepTop_));
    // The wish holds for one layout only; left in place, it would pull the view back at the next
    // one.
    keepTop_.reset();
  }
}

int TMemo::RowCount() {
  EnsureLayout();
  return layout_.RowCount();
}

std::vector<qsizetype> TMemo::RowBegins(int line) {
  EnsureLayout();
  std::vector<qsizetype> begins{0};
  const int rows = layout_.RowsOfLine(line);
  // Passing false asks for the row that starts at column 0, the line's first; its other rows
  // follow it directly.
  const int first = layout_.RowOf({line, 0}, false);
  for (int k = 1; k < rows; ++k)
    begins.push_back(layout_.RowAt(first + k).begin);
  return begins;
}

int TMemo::RowsOf(int line) {
  EnsureLayout();
  return layout_.RowsOfLine(line);
}

int TMemo::RowOf(Pos pos) const {
  // Where a line wraps, one column is both the end of a row and the start of the next. The flag
  // picks the upper row, and for the caret alone. This does not lay out, so the layout must
  // already be valid.
  return layout_.RowOf(pos, caretAtRowEnd_ && pos == text_.Caret());
}

int TMemo::VisibleRows() const {
  // Counts whole rows only: a height of 100 with rows of 15 gives 96 / 15 = 6. It is at least 1,
  // so a page step still moves in a very low memo.
  return std::max(1, (viewport()->height() - kMarginTop) / layout_.RowHeight());
}

void TMemo::UpdateScrollBar() {
  // This can run from within paintEvent, by way of EnsureLayout, where a signal would ask for yet
  // another repaint.
  const QSignalBlocker blocker(verticalScrollBar());
  // With 100 rows and 6 visible the highest value is 94, which puts the last row at the bottom. If
  // all rows fit, the range is 0 to 0.
  verticalScrollBar()->setRange(0, std::max(0, layout_.RowCount() - VisibleRows()));
  verticalScrollBar()->setPageStep(VisibleRows());
  verticalScrollBar()->setSingleStep(1);
}

// --- drawing rows ---

void TMemo::paintEvent(QPaintEvent* /*event*/) {
  EnsureLayout();
  QPainter painter(viewport());
  const int top = verticalScrollBar()->value();
  // One row more than fits whole, because the top of the next may show in the pixels left over at
  // the bottom.
  const int last = std::min(RowCount(), top + VisibleRows() + 1);
  const int caretRow = RowOf(text_.Caret());
  for (int row = top; row < last; ++row)
    PaintRow(painter, row, top, row == caretRow);
}

// The row's text is drawn as one run, never cut into pieces at the selection's edges: the
// selection's background first, the text outside it in the text's colours, then the same
// run once more in the selection's colours, clipped to the selection's rectangle. Glyphs
// that reach across an edge are drawn whole on either side.
void TMemo::PaintRow(QPainter& painter, int row, int top, bool caretRow) {
  const Row r = layout_.RowAt(row);
  const rolvane::Text& line = text_.Line(r.line);
  // A long row is not laid out whole: the column under the middle of the view chooses the piece to
  // draw. Scrolled 1000 pixels sideways with a width of 292, that is the column at x 1146.
  qsizetype around = r.begin;
  if (r.end - r.begin > kLongRow)
    around = layout_.ModelColumn(line, r.begin, r.end, xOffset_ + TextWidth() / 2);
  const TMemoLayout::Piece piece = layout_.PieceAround(row, around);
  const auto layout = layout_.LayOut(piece, palette().color(QPalette::PlaceholderText));
  const int rowHeight = layout_.RowHeight();
  // A piece may start in mid-row, so its own x is added. With rows of 15, the row two below the
  // top one is drawn at y = 4 + 30 = 34.
  const QPointF origin(kMarginX - xOffset_ + piece.x,
                       kMarginTop + static_cast<qreal>(row - top) * rowHeight);

  // The selected part of the piece and, after a line's last row, its selected line break
  // as one cell.
  const Pos from = text_.SelectionStart();
  const Pos to = text_.SelectionEnd();
  QRectF selected;
  if (from != to && from.line <= r.line && to.line >= r.line) {
    const qsizetype begin = std::max(from.line < r.line ? 0 : from.col, piece.begin);
    const qsizetype end = std::min(to.line > r.line ? Size(line) : to.col, piece.end);
    const bool lineBreak = to.line > r.line && piece.end == Size(line);
    // An empty line within the selection has begin and end both 0, yet its line break still shows
    // as one cell.
    if (begin < end || (lineBreak && begin <= end)) {
      const QTextLine shown = layout->lineAt(0);
      // The text layout counts columns from the piece's start: column 85 in a piece that begins at
      // 80 is its column 5.
      const qreal left = shown.cursorToX(static_cast<int>(begin - piece.begin));
      const qreal right = shown.cursorToX(static_cast<int>(end - piece.begin)) +
                          (lineBreak ? layout_.SpaceWidth() : 0);
      selected = QRectF(origin.x() + left, origin.y(), right - left, rowHeight);
    }
  }

  // Without the focus the selection is drawn in the palette's inactive colours.
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  if (selected.isEmpty()) {
    layout->draw(&painter, origin);
  } else {
    painter.fillRect(selected, palette().brush(group, QPalette::Highlight));
    const QRect band(0, static_cast<int>(origin.y()), viewport()->width(), rowHeight);
    // Rounded out to whole pixels, so that the two clips split the row's band exactly: each pixel
    // of text is drawn by one pass only, with no doubled edges.
    const QRect inside = selected.toAlignedRect() & band;
    painter.save();
    painter.setClipRegion(QRegion(band).subtracted(inside));
    layout->draw(&painter, origin);
    painter.setClipRect(inside);
    // The pen colours text that has no format of its own. A format's colour wins over the pen, so
    // a piece with formats is laid out again in the highlight colour.
    painter.setPen(palette().color(group, QPalette::HighlightedText));
    // Stand-ins keep their own colour outside the selection only.
    const auto highlighted =
        layout->formats().isEmpty()
            ? nullptr
            : layout_.LayOut(piece, palette().color(group, QPalette::HighlightedText));
    (highlighted ? highlighted : layout)->draw(&painter, origin);
    painter.restore();
  }

  // In a long row the caret may lie outside the piece drawn, and is then left out. At a wrap,
  // caretRow decides which of the two rows shows it.
  const Pos caret = text_.Caret();
  if (caretRow && caretOn_ && hasFocus() && caret.col >= piece.begin && caret.col <= piece.end)
    layout->drawCursor(&painter, origin, static_cast<int>(caret.col - piece.begin), 1);
}

qreal TMemo::CaretX() {
  // Measured from the row's start, before sideways scrolling is taken off; the layout must be
  // valid.
  return layout_.XOf(RowOf(text_.Caret()), text_.Caret().col);
}

QRect TMemo::CaretRect() {
  EnsureLayout();
  const int rowHeight = layout_.RowHeight();
  // Counted from the top row, so y is negative or beyond the viewport when the caret is scrolled
  // out of view.
  const int y = kMarginTop + (RowOf(text_.Caret()) - verticalScrollBar()->value()) * rowHeight;
  const int x = kMarginX + static_cast<int>(std::floor(CaretX() - xOffset_));
  // Three pixels wide around a caret of one, so that repainting this rectangle covers it even when
  // its x is a fraction.
  return {x - 1, y, 3, rowHeight};
}

TMemo::Hit TMemo::PosAt(QPoint point) {
  EnsureLayout();
  const int rows = RowCount();
  const int offset = point.y() - kMarginTop;
  // Above the text the offset counts as -1, since division rounds toward zero and -3 / 15 would
  // give the top row itself. Dragging above the memo thus reaches the row before it. Places beyond
  // either end give the first or last row.
  const int row = std::clamp(
      verticalScrollBar()->value() + (offset < 0 ? -1 : offset / layout_.RowHeight()), 0, rows - 1);
  return layout_.HitAt(row, point.x() - kMarginX + xOffset_);
}

// --- scrolling ---

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Only a new wrap width makes the rows wrong. A change of height alone alters just how many rows
  // fit, which is the scroll bar's concern.
  if (layout_.WordWrap() && layout_.Valid() && TextWidth() != layout_.WrapWidth()) {
    // The row at the top stays at the top.
    const Row top = layout_.RowAt(std::min(verticalScrollBar()->value(), layout_.RowCount() - 1));
    keepTop_ = Pos{top.line, top.begin};
    Invalidate();
  } else if (layout_.Valid()) {
    UpdateScrollBar();
  }
}

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    layout_.SetFont(font());
    Invalidate();
  } else if (event->type() == QEvent::StyleChange) {
    // Another style may have another frame width, on which the inset depends.
    ApplyCoveredBottom();
  }
}

void TMemo::scrollContentsBy(int /*dx*/, int /*dy*/) {
  // Everything visible is drawn anew from the bar's value, so the distance scrolled is not needed.
  viewport()->update();
}

void TMemo::EnsureCaretVisible() {
  // Inside an update bracket nothing is drawn, so a layout for each step would be wasted.
  if (updateCount_ > 0)
    return;
  EnsureLayout();
  QScrollBar* bar = verticalScrollBar();
  // Scrolls no further than needed: with 6 rows visible from row 10, a caret on row 18 moves the
  // top to 13, leaving it on the last visible row.
  const int row = RowOf(text_.Caret());
  const int rows = VisibleRows();
  if (row < bar->value())
    bar->setValue(row);
  else if (row >= bar->value() + rows)
    bar->setValue(row - rows + 1);
  if (!layout_.WordWrap()) {
    // Sideways by a third of the width, as plain editors do.
    const qreal x = CaretX();
    // With a width of 300 and no offset, a caret at x 350 sets the offset to 150 and appears at
    // 200. Going back to x 100 then sets it to 0.
    const qreal width = TextWidth();
    if (x < xOffset_)
      xOffset_ = std::max<qreal>(0, x - width / 3);
    else if (x > xOffset_ + width - 1)
      xOffset_ = x - width * 2 / 3;
  }
  // The sideways offset has no scroll bar to signal its change, and a caret that moved without
  // scrolling must be redrawn too.
  viewport()->update();
}

// --- editing ---

void TMemo::Replace(Pos from, Pos to, QStringView text) {
  // The model changes first and describes the edit, from which the layout can rewrap just what was
  // touched. Where it cannot, or inside an update bracket, the whole layout is marked invalid.
  const TMemoText::Edit edit = text_.Replace(from, to, text);
  const Pos caret = text_.Caret();
  if (updateCount_ == 0 && layout_.RewrapEdit(edit, TextWidth())) {
    UpdateScrollBar();
    viewport()->update();
  } else {
    Invalidate();
  }
  // The model has already put the caret in place. Setting it again drops any selection and brings
  // scrolling, row-end flag and blinking into line.
  MoveCaret(caret, false);
}

void TMemo::InsertText(QStringView text) {
  Replace(text_.SelectionStart(), text_.SelectionEnd(), text);
}

void TMemo::DeleteSelection() {
  if (HasSelection())
    Replace(text_.SelectionStart(), text_.SelectionEnd(), {});
}

void TMemo::SelectAll() {
  text_.SelectAll();
  // MoveCaret is not used here, as it would scroll to the caret; so its resets are repeated by
  // hand.
  caretAtRowEnd_ = false;
  goalX_ = -1;
  viewport()->update();
}
QMenu* TMemo::CreateContextMenu() {
  auto* menu = new QMenu(this);
  // The entries are enabled by the state at this moment, so a menu kept for later would show old
  // states.
  const bool selection = HasSelection();
  menu->addAction(QStringLiteral("Recortar"), QKeySequence::Cut, this, &TMemo::Cut)
      ->setEnabled(selection);
  menu->addAction(QStringLiteral("Copiar"), QKeySequence::Copy, this, &TMemo::Copy)
      ->setEnabled(selection);
  menu->addAction(QStringLiteral("Colar"), QKeySequence::Paste, this, &TMemo::Paste)
      ->setEnabled(QGuiApplication::clipboard()->mimeData() != nullptr &&
                   QGuiApplication::clipboard()->mimeData()->hasText());
  menu->addAction(QStringLiteral("Excluir"), this, &TMemo::DeleteSelection)->setEnabled(selection);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Selecionar tudo"), QKeySequence::SelectAll, this,
                  &TMemo::SelectAll)
      ->setEnabled(text_.EndOfText() != Pos{});
  return menu;
}

QMimeData* TMemo::SelectionMimeData() const {
  // The receiver, the clipboard or the drag, takes ownership of this object.
  auto* mime = new QMimeData;
  // The text's line breaks are CR LF already. On Windows, Qt adds a CR only before an LF
  // that has none, so the clipboard gets these very characters; elsewhere they go as they
  // are.
  mime->setText(SelectedText());
  return mime;
}

void TMemo::Copy() const {
  // With nothing selected the clipboard keeps what it holds.
  if (HasSelection())
    QGuiApplication::clipboard()->setMimeData(SelectionMimeData());
}

void TMemo::Cut() {
  // Copying must come first, as deleting drops the selection.
  Copy();
  DeleteSelection();
}

void TMemo::Paste() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (mime != nullptr && mime->hasText())
    InsertText(mime->text());
}

// --- caret movement ---

void TMemo::MoveCaret(Pos to, bool select, bool atRowEnd) {
  text_.SetCaret(to, select);
  // Must be set before EnsureCaretVisible, which finds the caret's row by it.
  caretAtRowEnd_ = atRowEnd;
  // Any other move ends a run of Up and Down; the next run starts from the caret's new x.
  goalX_ = -1;
  EnsureCaretVisible();
  RestartBlink();
}

void TMemo::SelectWordAt(Pos pos) {
  if (text_.Line(pos.line).empty())
    return;
  const auto [begin, end] = text_.WordAt(pos);
  // The first move puts the anchor at the word's start, the second stretches the selection to its
  // end.
  MoveCaret({pos.line, begin}, false);
  MoveCaret({pos.line, end}, true);
}

// The place `rows` rows up or down, at the x the caret keeps to while moving so.
TMemo::Hit TMemo::RowStep(int rows) {
  EnsureLayout();
  // Below 0 means no run of vertical moves is under way, so the caret's present x becomes the
  // goal.
  if (goalX_ < 0)
    goalX_ = CaretX();
  // A page down near the end stops on the last row, and a page up near the start on the first.
  const int row = std::clamp(RowOf(text_.Caret()) + rows, 0, RowCount() - 1);
  return layout_.HitAt(row, goalX_);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  // RowOf, CaretX and VisibleRows below read the layout without bringing it up to date.
  EnsureLayout();
  enum Move {
    kNextChar,
    kPreviousChar,
    kNextWord,
    kPreviousWord,
    kNextRow,
    kPreviousRow,
    kNextPage,
    kPreviousPage,
    kRowStart,
    kRowEnd,
    kTextStart,
    kTextEnd
  };
  struct Binding {
    QKeySequence::StandardKey key;
    Move move;
    bool select;
  };
  // Qt maps each standard key to the platform's own shortcuts. Every movement stands here twice,
  // once moving the caret and once extending the selection.
  static const Binding bindings[] = {
      {QKeySequence::MoveToNextChar, kNextChar, false},
      {QKeySequence::SelectNextChar, kNextChar, true},
      {QKeySequence::MoveToPreviousChar, kPreviousChar, false},
      {QKeySequence::SelectPreviousChar, kPreviousChar, true},
      {QKeySequence::MoveToNextWord, kNextWord, false},
      {QKeySequence::SelectNextWord, kNextWord, true},
      {QKeySequence::MoveToPreviousWord, kPreviousWord, false},
      {QKeySequence::SelectPreviousWord, kPreviousWord, true},
      {QKeySequence::MoveToNextLine, kNextRow, false},
      {QKeySequence::SelectNextLine, kNextRow, true},
      {QKeySequence::MoveToPreviousLine, kPreviousRow, false},
      {QKeySequence::SelectPreviousLine, kPreviousRow, true},
      {QKeySequence::MoveToNextPage, kNextPage, false},
      {QKeySequence::SelectNextPage, kNextPage, true},
      {QKeySequence::MoveToPreviousPage, kPreviousPage, false},
      {QKeySequence::SelectPreviousPage, kPreviousPage, true},
      {QKeySequence::MoveToStartOfLine, kRowStart, false},
      {QKeySequence::SelectStartOfLine, kRowStart, true},
      {QKeySequence::MoveToEndOfLine, kRowEnd, false},
      {QKeySequence::SelectEndOfLine, kRowEnd, true},
      {QKeySequence::MoveToStartOfDocument, kTextStart, false},
      {QKeySequence::SelectStartOfDocument, kTextStart, true},
      {QKeySequence::MoveToEndOfDocument, kTextEnd, false},
      {QKeySequence::SelectEndOfDocument, kTextEnd, true},
  };
  for (const Binding& binding : bindings) {
    if (!event->matches(binding.key))
      continue;
    // Starts as the caret's own place, so a case sets only what it changes.
    Hit to{text_.Caret(), false};
    switch (binding.move) {
      case kNextChar:
        // Without Shift, a selection collapses to its edge instead of moving one on: with columns
        // 3 to 7 selected, Right goes to 7, not 8.
        to.pos = HasSelection() && !binding.select ? text_.SelectionEnd()
                                                   : text_.NextChar(text_.Caret());
        break;
      case kPreviousChar:
        to.pos = HasSelection() && !binding.select ? text_.SelectionStart()
                                                   : text_.PreviousChar(text_.Caret());
        break;
      case kNextWord:
        to.pos = text_.NextWord(text_.Caret());
        break;
      case kPreviousWord:
        to.pos = text_.PreviousWord(text_.Caret());
        break;
      case kNextRow:
      case kPreviousRow:
      case kNextPage:
      case kPreviousPage: {
        const int page = VisibleRows();
        const int rows = binding.move == kNextRow       ? 1
                         : binding.move == kPreviousRow ? -1
                         : binding.move == kNextPage    ? page
                                                        : -page;
        // The view scrolls by as many rows as the caret moves, so the caret keeps its height on
        // screen except near the text's ends.
        if (binding.move == kNextPage || binding.move == kPreviousPage)
          verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
        // MoveCaret clears the goal, so it is saved and put back. Going down from x 200 through a
        // short row, the caret returns to 200 in the next long one.
        const qreal goal = goalX_ < 0 ? CaretX() : goalX_;
        to = RowStep(rows);
        MoveCaret(to.pos, binding.select, to.rowEnd);
        goalX_ = goal;
        return;
      }
      case kRowStart:
        to.pos.col = layout_.RowAt(RowOf(text_.Caret())).begin;
        break;
      case kRowEnd: {
        const Row r = layout_.RowAt(RowOf(text_.Caret()));
        to.pos.col = r.end;
        // True only where the row ends by wrapping. If a line of 120 characters wraps at 80, End
        // gives 80 with the flag on its first row and 120 without it on its second.
        to.rowEnd = r.end < Size(text_.Line(r.line));
        break;
      }
      case kTextStart:
        to.pos = Pos{};
        break;
      case kTextEnd:
        to.pos = text_.EndOfText();
        break;
    }
    MoveCaret(to.pos, binding.select, to.rowEnd);
    return;
  }

  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::Cut)) {
    Cut();
  } else if (event->matches(QKeySequence::Paste)) {
    Paste();
  } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator)) {
    InsertText(u"\r\n");
  } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    // Shift+Backspace comes here too; with Ctrl or Alt the key falls through to the tests below.
    if (HasSelection())
      DeleteSelection();
    else
      Replace(text_.PreviousChar(text_.Caret()), text_.Caret(), {});
  } else if (event->matches(QKeySequence::Delete)) {
    if (HasSelection())
      DeleteSelection();
    else
      Replace(text_.Caret(), text_.NextChar(text_.Caret()), {});
  } else if (const QString typed = event->text();
             !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
               // Half of a surrogate pair does not count as printable, so without the second test
               // characters such as emoji would be refused. Control characters, such as Escape's,
               // fail both.
               return c.isPrint() || c.isSurrogate();
             })) {
    InsertText(typed);
  } else {
    QAbstractScrollArea::keyPressEvent(event);
    // Returns before accept, leaving it to the base class whether the key counts as handled.
    return;
  }
  event->accept();
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  // Only finished text enters the memo; text still being composed is not shown in it.
  if (!event->commitString().isEmpty())
    InsertText(event->commitString());
  event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    // CaretRect may have to redo the layout first, hence the cast from const.
    case Qt::ImCursorRectangle:
      // In the memo's coordinates, as Qt asks; the caret's are the text area's.
      return const_cast<TMemo*>(this)->CaretRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// --- the mouse ---

void TMemo::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  const Hit hit = PosAt(event->position().toPoint());
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  // A press on the selection leaves it alone for now: moving far enough starts a drag, releasing
  // sooner makes it a plain click.
  if (!extend && HasSelection() && text_.SelectionStart() <= hit.pos &&
      hit.pos < text_.SelectionEnd()) {
    // Maybe the start of a drag of the selection.
    dragPending_ = true;
    dragStart_ = event->position().toPoint();
    return;
  }
  MoveCaret(hit.pos, extend, hit.rowEnd);
  selecting_ = true;
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
  // A move event names no single button, so the set of buttons held down is tested.
  if (!(event->buttons() & Qt::LeftButton))
    return;
  const QPoint point = event->position().toPoint();
  if (dragPending_) {
    if ((point - dragStart_).manhattanLength() < QApplication::startDragDistance())
      return;
    // Cleared before exec, which returns only when the drag is over; the release may go to the
    // drag and not reach the memo.
    dragPending_ = false;
    // Dragging copies: the result in the memo stays as it is.
    auto* drag = new QDrag(this);
    drag->setMimeData(SelectionMimeData());
    drag->exec(Qt::CopyAction);
    return;
  }
  if (selecting_) {
    const Hit hit = PosAt(point);
    MoveCaret(hit.pos, true, hit.rowEnd);
  }
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  if (dragPending_) {
    // No drag came of the press, so the caret moves now and the selection goes.
    const Hit hit = PosAt(event->position().toPoint());
    MoveCaret(hit.pos, false, hit.rowEnd);
  }
  dragPending_ = false;
  selecting_ = false;
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  // Here selecting_ stays false, so moving the mouse before the second release does not disturb
  // the selected word.
  SelectWordAt(PosAt(event->position().toPoint()).pos);
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu();
  // popup returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// --- focus and the caret's blinking ---

void TMemo::RestartBlink() {
  caretOn_ = true;
  // The flash time covers a whole cycle: 1000 ms gives half a second on and half off. At 0 or less
  // the caret stays on without blinking.
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
  viewport()->update();
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  caretOn_ = false;
  // The whole area, not just the caret: the selection changes to its inactive colours.
  viewport()->update();
}

void TMemo::timerEvent(QTimerEvent* event) {
  // Timers other than the blinking one belong to the base class.
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  viewport()->update(CaretRect());
}

}  // namespace rolvane
