/*
 * Keeps a text as a vector of lines without their breaks, with a caret and an anchor into it.
 * There is at least one line at all times: appended lines leave an empty one open behind them, and
 * an edit puts back one or more lines for those it takes out. Replace cuts its input at line
 * breaks, splices it in and reports the change so that rows can be rewrapped. The moves by
 * character and word only compute positions; SetCaret applies them, and trusts that its position
 * lies in the text.
 */
#include "gui/memo_text.h"

#include <iterator>

#include "gui/memo_units.h"

namespace rolvane {

namespace {

// 0 blank, 1 letters and digits, 2 other marks: what a word move or a double click keeps
// together.
int CharClass(char16_t u) {
  // A no-break space counts as blank here, though the layout does not wrap at it.
  if (u == u' ' || u == u'\t' || u == 0xA0)
    return 0;
  // Surrogates and combining marks count as letters, so a word's edge falls neither inside a pair
  // nor between a letter and its mark.
  if (QChar::isLetterOrNumber(u) || u == u'_' || IsHighSurrogate(u) || IsLowSurrogate(u) ||
      QChar::isMark(u))
    return 1;
  return 2;
}

// Splits typed or pasted text into lines at CR LF, CR and LF.
std::vector<Text> SplitLines(QStringView text) {
  // Starting with one line means the result is never empty: "" gives one empty line, and "a\r\n"
  // gives "a" and "".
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

void TMemoText::Clear() {
  lines_.assign(1, rolvane::Text());
  caret_ = anchor_ = Pos{};
}

void TMemoText::Add(TextView line) {
  // An empty last line is filled in place, while typed text there is kept as its own line: {"a",
  // ""} plus "b" becomes {"a", "b", ""}.
  if (!lines_.back().empty())
    lines_.emplace_back();
  lines_.back().assign(line);
  lines_.emplace_back();
}

void TMemoText::AddLines(std::vector<rolvane::Text> lines) {
  if (lines.empty())
    return;
  // The open last line goes first, or it would remain as a blank line in the middle.
  if (lines_.back().empty())
    lines_.pop_back();
  if (lines_.empty()) {
    lines_ = std::move(lines);
  } else {
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
  }
  lines_.emplace_back();
}

rolvane::Text TMemoText::Text() const {
  size_t size = 0;
  for (const rolvane::Text& line : lines_)
    size += line.size() + 2;
  rolvane::Text text;
  // Breaks stand between lines only, one fewer than there are lines; the subtraction can't wrap,
  // as there is at least one line.
  text.reserve(size - 2);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0)
      text += u"\r\n";
    text += lines_[i];
  }
  return text;
}

int TMemoText::LineCount() const {
  const int lines = static_cast<int>(lines_.size());
  // The open last line counts only once it holds text: {"a", ""} is 1, {"a", "b"} is 2.
  return lines_.back().empty() ? lines - 1 : lines;
}

void TMemoText::SetCaret(Pos to, bool extend) {
  caret_ = to;
  if (!extend)
    anchor_ = to;
}

void TMemoText::SelectAll() {
  anchor_ = Pos{};
  caret_ = EndOfText();
}

QString TMemoText::SelectedText() const {
  const Pos from = SelectionStart();
  const Pos to = SelectionEnd();
  auto append = [](QString& text, const rolvane::Text& line, qsizetype begin, qsizetype end) {
    text.append(reinterpret_cast<const QChar*>(line.data() + begin), end - begin);
  };
  qsizetype size = 0;
  for (int line = from.line; line <= to.line; ++line)
    size += Size(Line(line)) + 2;
  QString text;
  text.reserve(size);
  for (int line = from.line; line <= to.line; ++line) {
    const rolvane::Text& units = Line(line);
    const qsizetype begin = line == from.line ? from.col : 0;
    const qsizetype end = line == to.line ? to.col : Size(units);
    append(text, units, begin, end);
    if (line < to.line)
      text += QStringLiteral("\r\n");
  }
  return text;
}

TMemoText::Edit TMemoText::Replace(Pos from, Pos to, QStringView text) {
  std::vector<rolvane::Text> pieces = SplitLines(text);
  rolvane::Text& first = lines_[static_cast<size_t>(from.line)];
  // The two lengths describe the edit only when inOneLine is set; across lines the difference of
  // columns means nothing and may be negative.
  Edit edit{false, from.line, from.col, to.col - from.col, Size(pieces[0])};
  Pos caret;
  if (pieces.size() == 1 && from.line == to.line) {
    first.replace(static_cast<size_t>(from.col), static_cast<size_t>(to.col - from.col), pieces[0]);
    caret = {from.line, from.col + Size(pieces[0])};
    edit.inOneLine = true;
  } else {
    const rolvane::Text& lastLine = Line(to.line);
    // Measured before the splice, since with a single piece front and back are the same string.
    // Replacing from column 1 of "abc" to column 2 of "def" with "X" gives "aXf", caret at 1 + 1 =
    // 2.
    const qsizetype lastSize = Size(pieces.back());
    pieces.front().insert(0, first, 0, static_cast<size_t>(from.col));
    pieces.back().append(lastLine, static_cast<size_t>(to.col));
    caret = {from.line + static_cast<int>(pieces.size()) - 1,
             lastSize + (pieces.size() == 1 ? from.col : 0)};
    const auto begin = lines_.begin() + from.line;
    // Both outer lines were copied into the pieces above, so they can go now; `first` and
    // `lastLine` dangle from here on.
    lines_.erase(begin, begin + (to.line - from.line + 1));
    lines_.insert(lines_.begin() + from.line, std::make_move_iterator(pieces.begin()),
                  std::make_move_iterator(pieces.end()));
  }
  caret_ = anchor_ = caret;
  return edit;
}

TMemoText::Pos TMemoText::EndOfText() const {
  return {static_cast<int>(lines_.size()) - 1, Size(lines_.back())};
}

TMemoText::Pos TMemoText::NextChar(Pos pos) const {
  const rolvane::Text& line = Line(pos.line);
  if (pos.col < Size(line)) {
    qsizetype units;
    CodeAt(line, pos.col, units);
    return {pos.line, pos.col + units};
  }
  if (pos.line + 1 < static_cast<int>(lines_.size()))
    return {pos.line + 1, 0};
  return pos;
}

TMemoText::Pos TMemoText::PreviousChar(Pos pos) const {
  const rolvane::Text& line = Line(pos.line);
  if (pos.col > 0) {
    qsizetype col = pos.col - 1;
    if (col > 0 && IsLowSurrogate(line[static_cast<size_t>(col)]) &&
        IsHighSurrogate(line[static_cast<size_t>(col) - 1]))
      --col;
    return {pos.line, col};
  }
  if (pos.line > 0)
    return {pos.line - 1, Size(Line(pos.line - 1))};
  return pos;
}

TMemoText::Pos TMemoText::NextWord(Pos pos) const {
  const rolvane::Text& line = Line(pos.line);
  const qsizetype n = Size(line);
  if (pos.col >= n)
    return NextChar(pos);
  qsizetype col = pos.col;
  const int cls = CharClass(line[static_cast<size_t>(col)]);
  // From 0 in "ab, cd" this stops at 2, before the comma; the next call passes comma and blank and
  // stops at 4.
  if (cls != 0)
    while (col < n && CharClass(line[static_cast<size_t>(col)]) == cls)
      ++col;
  while (col < n && CharClass(line[static_cast<size_t>(col)]) == 0)
    ++col;
  return {pos.line, col};
}

TMemoText::Pos TMemoText::PreviousWord(Pos pos) const {
  if (pos.col == 0)
    return PreviousChar(pos);
  const rolvane::Text& line = Line(pos.line);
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

std::pair<qsizetype, qsizetype> TMemoText::WordAt(Pos pos) const {
  const rolvane::Text& line = Line(pos.line);
  const qsizetype n = Size(line);
  if (n == 0)
    return {0, 0};
  // At the line's end the last character decides, so column 2 of "ab" still yields {0, 2}.
  const qsizetype at = std::min(pos.col, n - 1);
  const int cls = CharClass(line[static_cast<size_t>(at)]);
  qsizetype begin = at;
  qsizetype end = at;
  while (begin > 0 && CharClass(line[static_cast<size_t>(begin) - 1]) == cls)
    --begin;
  while (end < n && CharClass(line[static_cast<size_t>(end)]) == cls)
    ++end;
  return {begin, end};
}

}  // namespace rolvane
