#include "gui/memo_layout.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "gui/memo_units.h"

namespace rolvane {

namespace {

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

}  // namespace

// --- the width model ---

void TMemoLayout::SetFont(const QFont& font) {
  font_ = font;
  const QFontMetricsF metrics(font);
  for (char16_t c = 0; c < 128; ++c)
    asciiAdvance_[c] = metrics.horizontalAdvance(QChar(ShownAs(c)));
  otherAdvance_.clear();
  tabStop_ = 8 * metrics.horizontalAdvance(QLatin1Char(' '));
  rowHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.height())));
  ascent_ = metrics.ascent();
  valid_ = false;
}

qreal TMemoLayout::Advance(char32_t code) const {
  if (code < 128)
    return asciiAdvance_[code];
  if (QChar::isMark(code))
    return 0;
  const auto found = otherAdvance_.constFind(code);
  if (found != otherAdvance_.constEnd())
    return found.value();
  const char32_t shown = code < 0x10000 ? ShownAs(static_cast<char16_t>(code)) : code;
  const qreal advance = QFontMetricsF(font_).horizontalAdvance(QString::fromUcs4(&shown, 1));
  otherAdvance_.insert(code, advance);
  return advance;
}

qreal TMemoLayout::ModelX(const rolvane::Text& line, qsizetype from, qsizetype to) const {
  qreal x = 0;
  for (qsizetype at = from; at < to;) {
    qsizetype units;
    const char32_t code = CodeAt(line, at, units);
    x += code == u'\t' ? tabStop_ - std::fmod(x, tabStop_) : Advance(code);
    at += units;
  }
  return x;
}

qsizetype TMemoLayout::ModelColumn(const rolvane::Text& line, qsizetype from, qsizetype to,
                                   qreal x) const {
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

// --- wrapping ---

void TMemoLayout::SetWordWrap(bool on) {
  wordWrap_ = on;
  valid_ = false;
}

// Greedy wrapping, as a plain editor does: a row ends after the last blank that still fits
// (the blanks themselves may hang past the edge); a word longer than the row breaks where
// the row is full. A no-break space is no place to break. Every row holds at least one
// character; combining marks have no width, so a row never starts with one. ASCII, all of
// the JSON line and nearly all of a table, goes through the first branch alone.
void TMemoLayout::WrapLine(const rolvane::Text& line, qreal width, qsizetype from,
                           std::vector<qsizetype>& out,
                           const std::function<bool(qsizetype)>& stop) const {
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

// One pass of the width model over the text, no text layout.
void TMemoLayout::LayOutRows(qreal width) {
  valid_ = true;
  rowStart_.clear();
  breaks_.clear();
  if (!wordWrap_)
    return;
  const std::vector<rolvane::Text>& lines = text_.Lines();
  wrapWidth_ = width;
  rowStart_.reserve(lines.size() + 1);
  for (size_t line = 0; line < lines.size(); ++line) {
    rowStart_.push_back(static_cast<int>(line + breaks_.size()));
    WrapLine(lines[line], width, 0, breaks_);
  }
  rowStart_.push_back(static_cast<int>(lines.size() + breaks_.size()));
}

// A row's breaks depend only on the text from the row's start on, so past the edit, once a
// new break falls where an old one did (moved by the edit's length), every later one does.
// The row before the edit is redone too: a shorter word at the start of a row may now fit
// at the end of the one before.
bool TMemoLayout::RewrapEdit(const TMemoText::Edit& edit, qreal width) {
  if (!edit.inOneLine || !wordWrap_ || !valid_ || width != wrapWidth_)
    return false;
  const int line = edit.line;
  const qsizetype col = edit.col;
  const qsizetype first = rowStart_[static_cast<size_t>(line)] - line;
  const auto oldBegin = breaks_.begin() + first;
  const auto oldEnd = oldBegin + (RowsOfLine(line) - 1);
  const auto editRow = std::upper_bound(oldBegin, oldEnd, col);
  const auto restartRow = editRow == oldBegin ? oldBegin : editRow - 1;
  const qsizetype restart = restartRow == oldBegin ? 0 : *(restartRow - 1);
  // The old breaks at or after the end of the removed text.
  const auto oldAfter = std::lower_bound(restartRow, oldEnd, col + edit.removed);
  const qsizetype delta = edit.inserted - edit.removed;
  const qsizetype editEnd = col + edit.inserted;
  std::vector<qsizetype> rows;
  auto met = oldEnd;
  WrapLine(text_.Line(line), wrapWidth_, restart, rows, [&](qsizetype at) {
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
  return true;
}

// --- rows ---

int TMemoLayout::RowCount() const {
  return wordWrap_ ? rowStart_.back() : static_cast<int>(text_.Lines().size());
}

int TMemoLayout::RowsOfLine(int line) const {
  if (!wordWrap_)
    return 1;
  return rowStart_[static_cast<size_t>(line) + 1] - rowStart_[static_cast<size_t>(line)];
}

TMemoLayout::Row TMemoLayout::RowAt(int row) const {
  if (!wordWrap_)
    return {row, 0, Size(text_.Line(row))};
  const auto found = std::upper_bound(rowStart_.begin(), rowStart_.end(), row);
  const int line = static_cast<int>(found - rowStart_.begin()) - 1;
  const int first = rowStart_[static_cast<size_t>(line)];
  const int k = row - first;
  const size_t breaks = static_cast<size_t>(first - line);
  const qsizetype begin = k == 0 ? 0 : breaks_[breaks + static_cast<size_t>(k) - 1];
  const qsizetype end = row + 1 < rowStart_[static_cast<size_t>(line) + 1]
                            ? breaks_[breaks + static_cast<size_t>(k)]
                            : Size(text_.Line(line));
  return {line, begin, end};
}

int TMemoLayout::RowOf(Pos pos, bool atRowEnd) const {
  if (!wordWrap_)
    return pos.line;
  const int first = rowStart_[static_cast<size_t>(pos.line)];
  const auto begin = breaks_.begin() + (first - pos.line);
  const auto end = begin + (RowsOfLine(pos.line) - 1);
  auto k = static_cast<int>(std::upper_bound(begin, end, pos.col) - begin);
  if (atRowEnd && k > 0 && *(begin + (k - 1)) == pos.col)
    --k;
  return first + k;
}

// --- laying out the rows that are drawn ---

TMemoLayout::Piece TMemoLayout::PieceAround(int row, qsizetype col) const {
  const Row r = RowAt(row);
  if (r.end - r.begin <= kLongRow)
    return {r, r.begin, r.end, 0};
  const rolvane::Text& line = text_.Line(r.line);
  qsizetype begin = std::clamp(col - kLongRow / 2, r.begin, r.end);
  if (begin > r.begin && IsLowSurrogate(line[static_cast<size_t>(begin)]))
    --begin;
  qsizetype end = std::min(r.end, begin + kLongRow);
  if (end < r.end && IsLowSurrogate(line[static_cast<size_t>(end)]))
    ++end;
  return {r, begin, end, ModelX(line, r.begin, begin)};
}

std::unique_ptr<QTextLayout> TMemoLayout::LayOut(const Piece& piece, const QColor& standIn) const {
  const rolvane::Text& line = text_.Line(piece.row.line);
  QString shown(reinterpret_cast<const QChar*>(line.data() + piece.begin), piece.end - piece.begin);
  QList<QTextLayout::FormatRange> standIns;
  QTextCharFormat dimmed;
  dimmed.setForeground(standIn);
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const char16_t u = shown[i].unicode();
    const char16_t stand = ShownAs(u);
    if (stand == u)
      continue;
    shown[i] = QChar(stand);
    standIns.append({static_cast<int>(i), 1, dimmed});
  }
  auto layout = std::make_unique<QTextLayout>(shown, font_);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(tabStop_);
  layout->setTextOption(option);
  layout->setFormats(standIns);
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  // Every row on the font's baseline, even where a glyph from another font is taller. The
  // line knows its ascent only once it is laid out, at the end of the layout.
  if (QTextLine row = layout->lineAt(0); row.isValid())
    row.setPosition(QPointF(0, ascent_ - row.ascent()));
  return layout;
}

TMemoLayout::Hit TMemoLayout::HitAt(int row, qreal x) const {
  const Row r = RowAt(row);
  const rolvane::Text& line = text_.Line(r.line);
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

qreal TMemoLayout::XOf(int row, qsizetype col) const {
  const Piece piece = PieceAround(row, col);
  const auto layout = LayOut(piece);
  return piece.x + layout->lineAt(0).cursorToX(static_cast<int>(col - piece.begin));
}

}  // namespace rolvane
