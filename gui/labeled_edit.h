// A single-line edit with a caption label bound to it: the label stands above the edit,
// aligned with its left edge, and moves with it.
#pragma once

#include <QLabel>
#include <QLineEdit>

namespace rolvane {

class TLabeledEdit : public QLineEdit {
 public:
  // The label is created as a sibling, so `parent` must be the edit's parent widget.
  explicit TLabeledEdit(QWidget* parent);

  QLabel* EditLabel() const { return FEditLabel; }
  int LabelSpacing() const { return FLabelSpacing; }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void PlaceLabel();

  QLabel* FEditLabel;
  int FLabelSpacing = 3;
};

}  // namespace rolvane
