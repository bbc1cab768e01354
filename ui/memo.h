// A plain-text memo with a list-of-lines interface: lines are added at the end, each ended
// by CR LF, and a counted update bracket holds back layout and repaint while many lines
// are added.
#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>

#include "text_ops.h"

namespace rolvane {

class TMemo : public QPlainTextEdit {
 public:
  explicit TMemo(QWidget* parent = nullptr);

  void Clear();
  // Appends the line as it is; a CR or LF inside it starts a new line of the memo.
  void Add(TextView line);
  // Every line of the memo, each ended by CR LF; text typed after the last line break has
  // none.
  rolvane::Text Text() const;
  int LineCount() const;

  bool WordWrap() const;
  void SetWordWrap(bool on);

  // Drawing stops when the count goes from 0 to 1 and resumes, with one repaint, when it
  // returns to 0. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

 private:
  int updateCount_ = 0;
  QTextCursor editCursor_;
};

}  // namespace rolvane
