#include "gui/memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace rolvane {

namespace {

constexpr int kMarginX = 4;
constexpr int kMarginTop = 4;
// Rows longer than this (only with word wrap off) are laid out in pieces around the place
// that is drawn or looked at, never whole.
constexpr qsizetype kLongRow = 4096;

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point at `at` and how many units it takes.
char32_t CodeAt(const Text& s, qsizetype at, qsizetype& units) {
  const char16_t u = s[static_cast<size_t>(at)];
  if (IsHighSurrogate(u) && at + 1 < static_cast<qsizetype>(s.size()) &&
      IsLowSurrogate(s[static_cast<size_t>(at) + 1])) {
    units = 2;
    return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[static_cast<size_t>(at) + 1] - 0xDC00);
  }
  units = 1;
  return u;
}

qsizetype Size(const Text& s) {
  return static_cast<qsizetype>(s.size());
}

// What is drawn for a character. Characters that would break the row or draw nothing
// visible get a stand-in of one cell, drawn dimmed: a line or paragraph separator inside a
// line is part of the line, not a line break. The text itself keeps the character.
char16_t ShownAs(char16_t u) {
  if (u < 0x20 && u != u'\t')
    return static_cast<char16_t>(0x2400 + u);  // the control pictures: ␀ .. ␟
  switch (u) {
    case 0x7F:
      return 0x2421;  // ␡
    case 0x85:
      return 0x2424;  // ␤, next line
    case 0x2028:
      return 0x21B5;  // ↵, line separator
    case 0x2029:
      return 0x00B6;  // ¶, paragraph separator
    default:
      return u;
  }
}

// 0 blank, 1 letters and digits, 2 other marks: what a word move or a double click keeps
// together.
int CharClass(char16_t u) {
  if (u == u' ' || u == u'\t' || u == 0xA0)
    return 0;
  if (QChar::isLetterOrNumber(u) || u == u'_' || IsHighSurrogate(u) || IsLowSurrogate(u) ||
      QChar::isMark(u))
    return 1;
  return 2;
}

// Splits typed or pasted text into lines at CR LF, CR and LF.
std::vector<Text> SplitLines(QStringView text) {
  std::vector<Text> lines(1);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u == u'\r' || u == u'\n') {
      if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      lines.emplace_back();
    } else {
      lines.back() += u;
    }
  }
  return lines;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // No horizontal bar: with wrapping off the view still follows the caret sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  ResetMetrics();
}

// --- the text ---

void TMemo::Clear() {
  lines_.assign(1, rolvane::Text());
  caret_ = anchor_ = Pos{};
  caretAtRowEnd_ = false;
  goalX_ = -1;
  xOffset_ = 0;
  {
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setValue(0);
  }
  Invalidate();
}

void TMemo::Add(TextView line) {
  if (!lines_.back().empty())
    lines_.emplace_back();
  lines_.back().assign(line);
  lines_.emplace_back();
  Invalidate();
}

void TMemo::AddLines(std::vector<rolvane::Text> lines) {
  if (lines.empty())
    return;
  if (lines_.back().empty())
    lines_.pop_back();
  if (lines_.empty()) {
    lines_ = std::move(lines);
  } else {
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
  }
  lines_.emplace_back();
  Invalidate();
}

rolvane::Text TMemo::Text() const {
  size_t size = 0;
  for (const rolvane::Text& line : lines_)
    size += line.size() + 2;
  rolvane::Text text;
  text.reserve(size - 2);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0)
      text += u"\r\n";
    text += lines_[i];
  }
  return text;
}

int TMemo::LineCount() const {
  const int lines = static_cast<int>(lines_.size());
  return lines_.back().empty() ? lines - 1 : lines;
}

QString TMemo::SelectedText() const {
  const Pos from = SelectionStart();
  const Pos to = SelectionEnd();
  auto append = [](QString& text, const rolvane::Text& line, qsizetype begin, qsizetype end) {
    text.append(reinterpret_cast<const QChar*>(line.data() + begin), end - begin);
  };
  qsizetype size = 0;
  for (int line = from.line; line <= to.line; ++line)
    size += Size(lines_[static_cast<size_t>(line)]) + 2;
  QString text;
  text.reserve(size);
  for (int line = from.line; line <= to.line; ++line) {
    const rolvane::Text& units = lines_[static_cast<size_t>(line)];
    const qsizetype begin = line == from.line ? from.col : 0;
    const qsizetype end = line == to.line ? to.col : Size(units);
    append(text, units, begin, end);
    if (line < to.line)
      text += QStringLiteral("\r\n");
  }
  return text;
}

// --- word wrap and the update bracket ---

void TMemo::SetWordWrap(bool on) {
  if (wordWrap_ == on)
    return;
  if (layoutValid_ && updateCount_ == 0) {
    // The line at the top stays at the top.
    const Row top = RowAt(std::min(verticalScrollBar()->value(), RowCount() - 1));
    keepTop_ = Pos{top.line, wordWrap_ ? top.begin : 0};
  }
  wordWrap_ = on;
  xOffset_ = 0;
  Invalidate();
}

void TMemo::BeginUpdate() {
  if (updateCount_++ > 0)
    return;
  setUpdatesEnabled(false);
}

void TMemo::EndUpdate() {
  if (updateCount_ == 0)
    return;
  if (--updateCount_ > 0)
    return;
  Invalidate();
  setUpdatesEnabled(true);
}

void TMemo::Invalidate() {
  layoutValid_ = false;
  if (updateCount_ == 0)
    viewport()->update();
}

// --- the width model and wrapping ---

void TMemo::ResetMetrics() {
  const QFontMetricsF metrics(font());
  for (char16_t c = 0; c < 128; ++c)
    asciiAdvance_[c] = metrics.horizontalAdvance(QChar(ShownAs(c)));
  otherAdvance_.clear();
  tabStop_ = 8 * metrics.horizontalAdvance(QLatin1Char(' '));
  rowHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.height())));
  ascent_ = metrics.ascent();
}

qreal TMemo::Advance(char32_t code) {
  if (code < 128)
    return asciiAdvance_[code];
  if (QChar::isMark(code))
    return 0;
  const auto found = otherAdvance_.constFind(code);
  if (found != otherAdvance_.constEnd())
    return found.value();
  const char32_t shown = code < 0x10000 ? ShownAs(static_cast<char16_t>(code)) : code;
  const qreal advance = QFontMetricsF(font()).horizontalAdvance(QString::fromUcs4(&shown, 1));
  otherAdvance_.insert(code, advance);
  return advance;
}

// Greedy wrapping, as a plain editor does: a row ends after the last blank that still fits
// (the blanks themselves may hang past the edge); a word longer than the row breaks where
// the row is full. A no-break space is no place to break. Every row holds at least one
// character; combining marks have no width, so a row never starts with one. ASCII, all of
// the JSON line and nearly all of a table, goes through the first branch alone.
void TMemo::WrapLine(const rolvane::Text& line, qreal width, qsizetype from,
                     std::vector<qsizetype>& out, const std::function<bool(qsizetype)>& stop) {
  const char16_t* units = line.data();
  const qsizetype n = Size(line);
  qsizetype rowBegin = from;
  qsizetype at = from;
  qsizetype afterBlank = -1;
  qreal x = 0;
  while (at < n) {
    const char16_t u = units[at];
    qreal advance;
    qsizetype length = 1;
    if (u < 128) {
      if (u == u' ' || u == u'\t') {
        x += u == u' ' ? asciiAdvance_[u' '] : tabStop_ - std::fmod(x, tabStop_);
        afterBlank = ++at;
        continue;
      }
      advance = asciiAdvance_[u];
    } else {
      advance = Advance(CodeAt(line, at, length));
    }
    if (x + advance > width && at > rowBegin) {
      rowBegin = afterBlank > rowBegin ? afterBlank : at;
      out.push_back(rowBegin);
      if (stop && stop(rowBegin))
        return;
      at = rowBegin;
      x = 0;
      continue;
    }
    x += advance;
    at += length;
  }
}

// A row's breaks depend only on the text from the row's start on, so past the edit, once a
// new break falls where an old one did (moved by the edit's length), every later one does.
// The row before the edit is redone too: a shorter word at the start of a row may now fit
// at the end of the one before.
bool TMemo::RewrapEdit(int line, qsizetype col, qsizetype removed, qsizetype inserted) {
  if (!wordWrap_ || !layoutValid_ || TextWidth() != wrapWidth_)
    return false;
  const qsizetype first = rowStart_[static_cast<size_t>(line)] - line;
  const auto oldBegin = breaks_.begin() + first;
  const auto oldEnd = oldBegin + (RowsOfLine(line) - 1);
  const auto editRow = std::upper_bound(oldBegin, oldEnd, col);
  const auto restartRow = editRow == oldBegin ? oldBegin : editRow - 1;
  const qsizetype restart = restartRow == oldBegin ? 0 : *(restartRow - 1);
  // The old breaks at or after the end of the removed text.
  const auto oldAfter = std::lower_bound(restartRow, oldEnd, col + removed);
  const qsizetype delta = inserted - removed;
  const qsizetype editEnd = col + inserted;
  std::vector<qsizetype> rows;
  auto met = oldEnd;
  WrapLine(lines_[static_cast<size_t>(line)], wrapWidth_, restart, rows, [&](qsizetype at) {
    if (at < editEnd)
      return false;
    met = std::lower_bound(oldAfter, oldEnd, at - delta);
    return met != oldEnd && *met == at - delta;
  });
  if (met != oldEnd && !rows.empty() && *met == rows.back() - delta) {
    for (auto old = met + 1; old != oldEnd; ++old)
      rows.push_back(*old + delta);
  }
  const qsizetype restartIndex = restartRow - breaks_.begin();
  const qsizetype change = static_cast<qsizetype>(rows.size()) - (oldEnd - restartRow);
  breaks_.erase(restartRow, oldEnd);
  breaks_.insert(breaks_.begin() + restartIndex, rows.begin(), rows.end());
  for (size_t next = static_cast<size_t>(line) + 1; next < rowStart_.size(); ++next)
    rowStart_[next] += static_cast<int>(change);
  UpdateScrollBar();
  return true;
}

qreal TMemo::ModelX(const rolvane::Text& line, qsizetype from, qsizetype to) {
  qreal x = 0;
  for (qsizetype at = from; at < to;) {
    qsizetype units;
    const char32_t code = CodeAt(line, at, units);
    x += code == u'\t' ? tabStop_ - std::fmod(x, tabStop_) : Advance(code);
    at += units;
  }
  return x;
}

qsizetype TMemo::ModelColumn(const rolvane::Text& line, qsizetype from, qsizetype to, qreal x) {
  qreal at_x = 0;
  qsizetype at = from;
  while (at < to) {
    qsizetype units;
    const char32_t code = CodeAt(line, at, units);
    const qreal advance = code == u'\t' ? tabStop_ - std::fmod(at_x, tabStop_) : Advance(code);
    if (at_x + advance / 2 > x)
      break;
    at_x += advance;
    at += units;
  }
  return at;
}

qreal TMemo::TextWidth() const {
  return std::max<qreal>(asciiAdvance_[u'M'], viewport()->width() - 2 * kMarginX);
}

// With word wrap on, finds where every row begins: one pass of the width model over the
// text, no text layout. Only the rows drawn are laid out, in paintEvent.
void TMemo::EnsureLayout() {
  if (layoutValid_)
    return;
  layoutValid_ = true;
  rowStart_.clear();
  breaks_.clear();
  if (wordWrap_) {
    const qreal width = TextWidth();
    wrapWidth_ = width;
    rowStart_.reserve(lines_.size() + 1);
    for (size_t line = 0; line < lines_.size(); ++line) {
      rowStart_.push_back(static_cast<int>(line + breaks_.size()));
      WrapLine(lines_[line], width, 0, breaks_);
    }
    rowStart_.push_back(static_cast<int>(lines_.size() + breaks_.size()));
  }
  UpdateScrollBar();
  if (keepTop_) {
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setValue(RowOf(*keepTop_));
    keepTop_.reset();
  }
}

int TMemo::RowCount() {
  EnsureLayout();
  return wordWrap_ ? rowStart_.back() : static_cast<int>(lines_.size());
}

std::vector<qsizetype> TMemo::RowBegins(int line) {
  EnsureLayout();
  std::vector<qsizetype> begins{0};
  const int rows = RowsOfLine(line);
  for (int k = 1; k < rows; ++k)
    begins.push_back(RowAt(rowStart_[static_cast<size_t>(line)] + k).begin);
  return begins;
}

int TMemo::RowsOf(int line) {
  EnsureLayout();
  return RowsOfLine(line);
}

int TMemo::RowsOfLine(int line) const {
  if (!wordWrap_)
    return 1;
  return rowStart_[static_cast<size_t>(line) + 1] - rowStart_[static_cast<size_t>(line)];
}

TMemo::Row TMemo::RowAt(int row) const {
  if (!wordWrap_)
    return {row, 0, Size(lines_[static_cast<size_t>(row)])};
  const auto found = std::upper_bound(rowStart_.begin(), rowStart_.end(), row);
  const int line = static_cast<int>(found - rowStart_.begin()) - 1;
  const int first = rowStart_[static_cast<size_t>(line)];
  const int k = row - first;
  const size_t breaks = static_cast<size_t>(first - line);
  const qsizetype begin = k == 0 ? 0 : breaks_[breaks + static_cast<size_t>(k) - 1];
  const qsizetype end = row + 1 < rowStart_[static_cast<size_t>(line) + 1]
                            ? breaks_[breaks + static_cast<size_t>(k)]
                            : Size(lines_[static_cast<size_t>(line)]);
  return {line, begin, end};
}

int TMemo::RowOf(Pos pos) const {
  if (!wordWrap_)
    return pos.line;
  const int first = rowStart_[static_cast<size_t>(pos.line)];
  const auto begin = breaks_.begin() + (first - pos.line);
  const auto end = begin + (RowsOfLine(pos.line) - 1);
  auto k = static_cast<int>(std::upper_bound(begin, end, pos.col) - begin);
  // At a break, the caret belongs to the row it was put at the end of.
  if (caretAtRowEnd_ && pos == caret_ && k > 0 && *(begin + (k - 1)) == pos.col)
    --k;
  return first + k;
}

int TMemo::VisibleRows() const {
  return std::max(1, (viewport()->height() - kMarginTop) / rowHeight_);
}

void TMemo::UpdateScrollBar() {
  const int rows = wordWrap_ ? rowStart_.back() : static_cast<int>(lines_.size());
  const QSignalBlocker blocker(verticalScrollBar());
  verticalScrollBar()->setRange(0, std::max(0, rows - VisibleRows()));
  verticalScrollBar()->setPageStep(VisibleRows());
  verticalScrollBar()->setSingleStep(1);
}

// --- laying out and drawing rows ---

TMemo::Piece TMemo::PieceAround(int row, qsizetype col) {
  const Row r = RowAt(row);
  if (r.end - r.begin <= kLongRow)
    return {r, r.begin, r.end, 0};
  const rolvane::Text& line = lines_[static_cast<size_t>(r.line)];
  qsizetype begin = std::clamp(col - kLongRow / 2, r.begin, r.end);
  if (begin > r.begin && IsLowSurrogate(line[static_cast<size_t>(begin)]))
    --begin;
  qsizetype end = std::min(r.end, begin + kLongRow);
  if (end < r.end && IsLowSurrogate(line[static_cast<size_t>(end)]))
    ++end;
  return {r, begin, end, ModelX(line, r.begin, begin)};
}

std::unique_ptr<QTextLayout> TMemo::LayOut(const Piece& piece) const {
  const rolvane::Text& line = lines_[static_cast<size_t>(piece.row.line)];
  QString shown(reinterpret_cast<const QChar*>(line.data() + piece.begin), piece.end - piece.begin);
  QList<QTextLayout::FormatRange> standIns;
  QTextCharFormat dimmed;
  dimmed.setForeground(palette().color(QPalette::PlaceholderText));
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const char16_t u = shown[i].unicode();
    const char16_t stand = ShownAs(u);
    if (stand == u)
      continue;
    shown[i] = QChar(stand);
    standIns.append({static_cast<int>(i), 1, dimmed});
  }
  auto layout = std::make_unique<QTextLayout>(shown, font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(tabStop_);
  layout->setTextOption(option);
  layout->setFormats(standIns);
  layout->beginLayout();
  QTextLine row = layout->createLine();
  // Every row on the font's baseline, even where a glyph from another font is taller.
  if (row.isValid())
    row.setPosition(QPointF(0, ascent_ - row.ascent()));
  layout->endLayout();
  return layout;
}

void TMemo::paintEvent(QPaintEvent* /*event*/) {
  EnsureLayout();
  QPainter painter(viewport());
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  QTextCharFormat selected;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  const Pos from = SelectionStart();
  const Pos to = SelectionEnd();
  const int top = verticalScrollBar()->value();
  const int rows = RowCount();
  const int last = std::min(rows, top + VisibleRows() + 1);
  const int caretRow = RowOf(caret_);
  for (int row = top; row < last; ++row) {
    const Row r = RowAt(row);
    const rolvane::Text& line = lines_[static_cast<size_t>(r.line)];
    qsizetype around = r.begin;
    if (r.end - r.begin > kLongRow)
      around = ModelColumn(line, r.begin, r.end, xOffset_ + TextWidth() / 2);
    const Piece piece = PieceAround(row, around);
    const auto layout = LayOut(piece);
    const QPointF origin(kMarginX - xOffset_ + piece.x,
                         kMarginTop + static_cast<qreal>(row - top) * rowHeight_);

    QList<QTextLayout::FormatRange> selection;
    if (from != to && from.line <= r.line && to.line >= r.line) {
      const qsizetype begin = std::max(from.line < r.line ? 0 : from.col, piece.begin);
      const qsizetype end = std::min(to.line > r.line ? Size(line) : to.col, piece.end);
      if (begin < end)
        selection.append(
            {static_cast<int>(begin - piece.begin), static_cast<int>(end - begin), selected});
    }
    layout->draw(&painter, origin, selection);
    // A selected line break shows as one selected cell after the line's last row.
    if (from != to && from.line <= r.line && to.line > r.line && piece.end == Size(line)) {
      const qreal x = origin.x() + layout->lineAt(0).naturalTextWidth();
      painter.fillRect(QRectF(x, origin.y(), asciiAdvance_[u' '], rowHeight_),
                       palette().brush(group, QPalette::Highlight));
    }
    if (row == caretRow && caretOn_ && hasFocus() && caret_.col >= piece.begin &&
        caret_.col <= piece.end)
      layout->drawCursor(&painter, origin, static_cast<int>(caret_.col - piece.begin), 1);
  }
}

qreal TMemo::CaretX() {
  const Piece piece = PieceAround(RowOf(caret_), caret_.col);
  const auto layout = LayOut(piece);
  return piece.x + layout->lineAt(0).cursorToX(static_cast<int>(caret_.col - piece.begin));
}

QRect TMemo::CaretRect() {
  EnsureLayout();
  const int y = kMarginTop + (RowOf(caret_) - verticalScrollBar()->value()) * rowHeight_;
  const int x = kMarginX + static_cast<int>(std::floor(CaretX() - xOffset_));
  return {x - 1, y, 3, rowHeight_};
}

TMemo::Hit TMemo::PosAt(QPoint point) {
  EnsureLayout();
  const int rows = RowCount();
  const int offset = point.y() - kMarginTop;
  const int row = std::clamp(verticalScrollBar()->value() + (offset < 0 ? -1 : offset / rowHeight_),
                             0, rows - 1);
  const Row r = RowAt(row);
  const rolvane::Text& line = lines_[static_cast<size_t>(r.line)];
  const qreal x = point.x() - kMarginX + xOffset_;
  qsizetype around = r.begin;
  if (r.end - r.begin > kLongRow)
    around = ModelColumn(line, r.begin, r.end, x);
  const Piece piece = PieceAround(row, around);
  const auto layout = LayOut(piece);
  const int col = layout->lineAt(0).xToCursor(x - piece.x, QTextLine::CursorBetweenCharacters);
  Hit hit{{r.line, piece.begin + col}, false};
  // Past the end of a wrapped row the caret stays on that row.
  if (hit.pos.col >= r.end && r.end < Size(line)) {
    hit.pos.col = r.end;
    hit.rowEnd = true;
  }
  return hit;
}

// --- scrolling ---

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (wordWrap_ && layoutValid_ && TextWidth() != wrapWidth_) {
    // The row at the top stays at the top.
    const Row top = RowAt(std::min(verticalScrollBar()->value(), rowStart_.back() - 1));
    keepTop_ = Pos{top.line, top.begin};
    Invalidate();
  } else if (layoutValid_) {
    UpdateScrollBar();
  }
}

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ResetMetrics();
    Invalidate();
  }
}

void TMemo::scrollContentsBy(int /*dx*/, int /*dy*/) {
  viewport()->update();
}

void TMemo::EnsureCaretVisible() {
  if (updateCount_ > 0)
    return;
  EnsureLayout();
  QScrollBar* bar = verticalScrollBar();
  const int row = RowOf(caret_);
  const int rows = VisibleRows();
  if (row < bar->value())
    bar->setValue(row);
  else if (row >= bar->value() + rows)
    bar->setValue(row - rows + 1);
  if (!wordWrap_) {
    // Sideways by a third of the width, as plain editors do.
    const qreal x = CaretX();
    const qreal width = TextWidth();
    if (x < xOffset_)
      xOffset_ = std::max<qreal>(0, x - width / 3);
    else if (x > xOffset_ + width - 1)
      xOffset_ = x - width * 2 / 3;
  }
  viewport()->update();
}

// --- editing ---

TMemo::Pos TMemo::EndOfText() const {
  return {static_cast<int>(lines_.size()) - 1, Size(lines_.back())};
}

void TMemo::Replace(Pos from, Pos to, QStringView text) {
  std::vector<rolvane::Text> pieces = SplitLines(text);
  rolvane::Text& first = lines_[static_cast<size_t>(from.line)];
  Pos caret;
  if (pieces.size() == 1 && from.line == to.line) {
    first.replace(static_cast<size_t>(from.col), static_cast<size_t>(to.col - from.col), pieces[0]);
    caret = {from.line, from.col + Size(pieces[0])};
    if (updateCount_ == 0 && RewrapEdit(from.line, from.col, to.col - from.col, Size(pieces[0]))) {
      viewport()->update();
      MoveCaret(caret, false);
      return;
    }
  } else {
    const rolvane::Text& lastLine = lines_[static_cast<size_t>(to.line)];
    const qsizetype lastSize = Size(pieces.back());
    pieces.front().insert(0, first, 0, static_cast<size_t>(from.col));
    pieces.back().append(lastLine, static_cast<size_t>(to.col));
    caret = {from.line + static_cast<int>(pieces.size()) - 1,
             lastSize + (pieces.size() == 1 ? from.col : 0)};
    const auto begin = lines_.begin() + from.line;
    lines_.erase(begin, begin + (to.line - from.line + 1));
    lines_.insert(lines_.begin() + from.line, std::make_move_iterator(pieces.begin()),
                  std::make_move_iterator(pieces.end()));
  }
  Invalidate();
  MoveCaret(caret, false);
}

void TMemo::InsertText(QStringView text) {
  Replace(SelectionStart(), SelectionEnd(), text);
}

void TMemo::DeleteSelection() {
  if (HasSelection())
    Replace(SelectionStart(), SelectionEnd(), {});
}

void TMemo::SelectAll() {
  anchor_ = Pos{};
  caret_ = EndOfText();
  caretAtRowEnd_ = false;
  goalX_ = -1;
  viewport()->update();
}

QMenu* TMemo::CreateContextMenu() {
  auto* menu = new QMenu(this);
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
      ->setEnabled(EndOfText() != Pos{});
  return menu;
}

QMimeData* TMemo::SelectionMimeData() const {
  auto* mime = new QMimeData;
  // The text's line breaks are CR LF already. On Windows, Qt adds a CR only before an LF
  // that has none, so the clipboard gets these very characters; elsewhere they go as they
  // are.
  mime->setText(SelectedText());
  return mime;
}

void TMemo::Copy() const {
  if (HasSelection())
    QGuiApplication::clipboard()->setMimeData(SelectionMimeData());
}

void TMemo::Cut() {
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
  caret_ = to;
  if (!select)
    anchor_ = to;
  caretAtRowEnd_ = atRowEnd;
  goalX_ = -1;
  EnsureCaretVisible();
  RestartBlink();
}

TMemo::Pos TMemo::NextChar(Pos pos) const {
  const rolvane::Text& line = lines_[static_cast<size_t>(pos.line)];
  if (pos.col < Size(line)) {
    qsizetype units;
    CodeAt(line, pos.col, units);
    return {pos.line, pos.col + units};
  }
  if (pos.line + 1 < static_cast<int>(lines_.size()))
    return {pos.line + 1, 0};
  return pos;
}

TMemo::Pos TMemo::PreviousChar(Pos pos) const {
  const rolvane::Text& line = lines_[static_cast<size_t>(pos.line)];
  if (pos.col > 0) {
    qsizetype col = pos.col - 1;
    if (col > 0 && IsLowSurrogate(line[static_cast<size_t>(col)]) &&
        IsHighSurrogate(line[static_cast<size_t>(col) - 1]))
      --col;
    return {pos.line, col};
  }
  if (pos.line > 0)
    return {pos.line - 1, Size(lines_[static_cast<size_t>(pos.line) - 1])};
  return pos;
}

// To the start of the next word: past the rest of this one, then past the blanks.
TMemo::Pos TMemo::NextWord(Pos pos) const {
  const rolvane::Text& line = lines_[static_cast<size_t>(pos.line)];
  const qsizetype n = Size(line);
  if (pos.col >= n)
    return NextChar(pos);
  qsizetype col = pos.col;
  const int cls = CharClass(line[static_cast<size_t>(col)]);
  if (cls != 0)
    while (col < n && CharClass(line[static_cast<size_t>(col)]) == cls)
      ++col;
  while (col < n && CharClass(line[static_cast<size_t>(col)]) == 0)
    ++col;
  return {pos.line, col};
}

TMemo::Pos TMemo::PreviousWord(Pos pos) const {
  if (pos.col == 0)
    return PreviousChar(pos);
  const rolvane::Text& line = lines_[static_cast<size_t>(pos.line)];
  qsizetype col = pos.col;
  while (col > 0 && CharClass(line[static_cast<size_t>(col) - 1]) == 0)
    --col;
  if (col > 0) {
    const int cls = CharClass(line[static_cast<size_t>(col) - 1]);
    while (col > 0 && CharClass(line[static_cast<size_t>(col) - 1]) == cls)
      --col;
  }
  return {pos.line, col};
}

void TMemo::SelectWordAt(Pos pos) {
  const rolvane::Text& line = lines_[static_cast<size_t>(pos.line)];
  const qsizetype n = Size(line);
  if (n == 0)
    return;
  const qsizetype at = std::min(pos.col, n - 1);
  const int cls = CharClass(line[static_cast<size_t>(at)]);
  qsizetype begin = at;
  qsizetype end = at;
  while (begin > 0 && CharClass(line[static_cast<size_t>(begin) - 1]) == cls)
    --begin;
  while (end < n && CharClass(line[static_cast<size_t>(end)]) == cls)
    ++end;
  MoveCaret({pos.line, begin}, false);
  MoveCaret({pos.line, end}, true);
}

// The place `rows` rows up or down, at the x the caret keeps to while moving so.
TMemo::Hit TMemo::RowStep(int rows) {
  EnsureLayout();
  if (goalX_ < 0)
    goalX_ = CaretX();
  const int row = std::clamp(RowOf(caret_) + rows, 0, RowCount() - 1);
  const Row r = RowAt(row);
  const rolvane::Text& line = lines_[static_cast<size_t>(r.line)];
  qsizetype around = r.begin;
  if (r.end - r.begin > kLongRow)
    around = ModelColumn(line, r.begin, r.end, goalX_);
  const Piece piece = PieceAround(row, around);
  const auto layout = LayOut(piece);
  const int col = layout->lineAt(0).xToCursor(goalX_ - piece.x, QTextLine::CursorBetweenCharacters);
  Hit hit{{r.line, piece.begin + col}, false};
  if (hit.pos.col >= r.end && r.end < Size(line)) {
    hit.pos.col = r.end;
    hit.rowEnd = true;
  }
  return hit;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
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
    Hit to{caret_, false};
    switch (binding.move) {
      case kNextChar:
        to.pos = HasSelection() && !binding.select ? SelectionEnd() : NextChar(caret_);
        break;
      case kPreviousChar:
        to.pos = HasSelection() && !binding.select ? SelectionStart() : PreviousChar(caret_);
        break;
      case kNextWord:
        to.pos = NextWord(caret_);
        break;
      case kPreviousWord:
        to.pos = PreviousWord(caret_);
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
        if (binding.move == kNextPage || binding.move == kPreviousPage)
          verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
        const qreal goal = goalX_ < 0 ? CaretX() : goalX_;
        to = RowStep(rows);
        MoveCaret(to.pos, binding.select, to.rowEnd);
        goalX_ = goal;
        return;
      }
      case kRowStart:
        to.pos.col = RowAt(RowOf(caret_)).begin;
        break;
      case kRowEnd: {
        const Row r = RowAt(RowOf(caret_));
        to.pos.col = r.end;
        to.rowEnd = r.end < Size(lines_[static_cast<size_t>(r.line)]);
        break;
      }
      case kTextStart:
        to.pos = Pos{};
        break;
      case kTextEnd:
        to.pos = EndOfText();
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
    if (HasSelection())
      DeleteSelection();
    else
      Replace(PreviousChar(caret_), caret_, {});
  } else if (event->matches(QKeySequence::Delete)) {
    if (HasSelection())
      DeleteSelection();
    else
      Replace(caret_, NextChar(caret_), {});
  } else if (const QString typed = event->text();
             !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
               return c.isPrint() || c.isSurrogate();
             })) {
    InsertText(typed);
  } else {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty())
    InsertText(event->commitString());
  event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return const_cast<TMemo*>(this)->CaretRect();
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
  if (!extend && HasSelection() && SelectionStart() <= hit.pos && hit.pos < SelectionEnd()) {
    // Maybe the start of a drag of the selection.
    dragPending_ = true;
    dragStart_ = event->position().toPoint();
    return;
  }
  MoveCaret(hit.pos, extend, hit.rowEnd);
  selecting_ = true;
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton))
    return;
  const QPoint point = event->position().toPoint();
  if (dragPending_) {
    if ((point - dragStart_).manhattanLength() < QApplication::startDragDistance())
      return;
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
    const Hit hit = PosAt(event->position().toPoint());
    MoveCaret(hit.pos, false, hit.rowEnd);
  }
  dragPending_ = false;
  selecting_ = false;
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  SelectWordAt(PosAt(event->position().toPoint()).pos);
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// --- focus and the caret's blinking ---

void TMemo::RestartBlink() {
  caretOn_ = true;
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
  viewport()->update();
}

void TMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  viewport()->update(CaretRect());
}

}  // namespace rolvane
