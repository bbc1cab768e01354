// The memo's rows: a width model (each character's advance in the memo's font) that wraps
// lines into rows without laying text out, and the text layouts of the few rows that are
// drawn or looked at. A table of a hundred thousand lines, or one JSON line of many
// megabytes, wraps in one pass over its characters.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextLayout>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "gui/memo_text.h"

namespace rolvane {

class TMemoLayout {
 public:
  using Pos = TMemoPos;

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
  // A place in a row; rowEnd: at the end of a wrapped row, not at the start of the next.
  struct Hit {
    Pos pos;
    bool rowEnd;
  };

  // Rows longer than this (only with word wrap off) are laid out in pieces around the
  // place that is drawn or looked at, never whole.
  static constexpr qsizetype kLongRow = 4096;

  explicit TMemoLayout(const TMemoText& text) : text_(text) {}

  // The font the advances are measured in; the rows must be laid out again after it.
  void SetFont(const QFont& font);
  int RowHeight() const { return rowHeight_; }
  qreal SpaceWidth() const { return asciiAdvance_[u' ']; }
  // The narrowest a row may be: one wide character.
  qreal MinimumWidth() const { return asciiAdvance_[u'M']; }

  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);

  bool Valid() const { return valid_; }
  void Invalidate() { valid_ = false; }
  // With word wrap on, finds where every row begins for rows `width` wide.
  void LayOutRows(qreal width);
  // The width the rows were wrapped for.
  qreal WrapWidth() const { return wrapWidth_; }
  // After an edit inside one line: rewraps only from the row before the edit until the rows
  // meet the old ones again. Returns false where the whole layout must be redone.
  bool RewrapEdit(const TMemoText::Edit& edit, qreal width);

  // Rows on screen: a line is one row with word wrap off, and as many as it wraps into
  // with word wrap on. The place after the last line break is a row of its own.
  int RowCount() const;
  int RowsOfLine(int line) const;
  Row RowAt(int row) const;
  // The row the place is on; at a break, `atRowEnd` puts it at the end of the row before.
  int RowOf(Pos pos, bool atRowEnd) const;

  // The width model's x of [from, to) of a line, and the place nearest to x in it.
  qreal ModelX(const rolvane::Text& line, qsizetype from, qsizetype to) const;
  qsizetype ModelColumn(const rolvane::Text& line, qsizetype from, qsizetype to, qreal x) const;

  // The piece of the row to lay out around unit `col`: the whole row unless it is long.
  Piece PieceAround(int row, qsizetype col) const;
  // The piece as one line of text on the font's baseline, stand-ins in `standIn`'s colour.
  std::unique_ptr<QTextLayout> LayOut(const Piece& piece, const QColor& standIn = {}) const;
  // The place nearest to x (from the row's start) in the row.
  Hit HitAt(int row, qreal x) const;
  // The x of the place in the row from the row's start, as drawn.
  qreal XOf(int row, qsizetype col) const;

 private:
  qreal Advance(char32_t code) const;
  // Appends to `out` where the line's rows begin after the row that begins at `from`, for a
  // width of `width`. With `stop`, ends right after a break for which it returns true.
  void WrapLine(const rolvane::Text& line, qreal width, qsizetype from, std::vector<qsizetype>& out,
                const std::function<bool(qsizetype)>& stop = nullptr) const;

  const TMemoText& text_;
  bool wordWrap_ = true;

  // Rows with word wrap on: line L has rows rowStart_[L] .. rowStart_[L + 1] - 1; the rows
  // after its first begin at breaks_[rowStart_[L] - L ...].
  bool valid_ = false;
  qreal wrapWidth_ = 0;
  std::vector<int> rowStart_;
  std::vector<qsizetype> breaks_;

  QFont font_;
  std::array<qreal, 128> asciiAdvance_{};
  mutable QHash<char32_t, qreal> otherAdvance_;
  qreal tabStop_ = 8;
  int rowHeight_ = 16;
  qreal ascent_ = 12;
};

}  // namespace rolvane
