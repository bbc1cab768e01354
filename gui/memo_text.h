// The memo's text model: the lines exactly as they were added or typed, the caret and the
// selection, and the edits. It knows nothing of fonts, rows or the screen.
#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <compare>
#include <utility>
#include <vector>

#include "core/text_ops.h"

namespace rolvane {

// A place in the text: before unit `col` (UTF-16) of line `line`.
struct TMemoPos {
  int line = 0;
  qsizetype col = 0;
  friend bool operator==(TMemoPos, TMemoPos) = default;
  friend auto operator<=>(TMemoPos, TMemoPos) = default;
};

class TMemoText {
 public:
  using Pos = TMemoPos;

  // What an edit did to the lines, for rewrapping only around it.
  struct Edit {
    bool inOneLine;  // the edit stayed within one line and made no line break
    int line;
    qsizetype col;
    qsizetype removed;
    qsizetype inserted;
  };

  // Empty text, caret at the start.
  void Clear();
  // Appends the line as it is: no character of it is altered, none starts another line.
  // Text typed after the last line break stays a line of its own.
  void Add(TextView line);
  // Appends the lines in order, as Add would one by one, in one step.
  void AddLines(std::vector<rolvane::Text> lines);
  // Every line, each ended by CR LF; text typed after the last line break has none.
  rolvane::Text Text() const;
  int LineCount() const;

  // Every stored line without its line break; the last one is what follows the last line
  // break (empty unless the user typed there).
  const std::vector<rolvane::Text>& Lines() const { return lines_; }
  const rolvane::Text& Line(int line) const { return lines_[static_cast<size_t>(line)]; }

  Pos Caret() const { return caret_; }
  Pos Anchor() const { return anchor_; }
  // Moves the caret; without `extend` the selection collapses onto it.
  void SetCaret(Pos to, bool extend);
  void SelectAll();
  bool HasSelection() const { return caret_ != anchor_; }
  Pos SelectionStart() const { return std::min(caret_, anchor_); }
  Pos SelectionEnd() const { return std::max(caret_, anchor_); }
  // The selected characters, line breaks as CR LF.
  QString SelectedText() const;

  // Replaces [from, to) with the text; CR LF, CR and LF start new lines. The caret ends up
  // after the new text, with nothing selected.
  Edit Replace(Pos from, Pos to, QStringView text);

  Pos EndOfText() const;
  Pos NextChar(Pos pos) const;
  Pos PreviousChar(Pos pos) const;
  // To the start of the next word: past the rest of this one, then past the blanks.
  Pos NextWord(Pos pos) const;
  Pos PreviousWord(Pos pos) const;
  // The run of letters, of blanks or of other marks at the place: [begin, end) of its line.
  std::pair<qsizetype, qsizetype> WordAt(Pos pos) const;

 private:
  std::vector<rolvane::Text> lines_{rolvane::Text()};
  Pos caret_;
  Pos anchor_;
};

}  // namespace rolvane
