/*
 * Keeps a caption label standing above a line edit: the label is the edit's sibling, not its
 * child, so every move, show and hide of the edit is passed on to it here.
 */
#include "gui/labeled_edit.h"

namespace rolvane {

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent), FEditLabel(new QLabel(parent)) {
  FEditLabel->setBuddy(this);
  FEditLabel->setFocusPolicy(Qt::NoFocus);
}

void TLabeledEdit::PlaceLabel() {
  FEditLabel->move(x(), y() - FEditLabel->height() - FLabelSpacing);
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
  QLineEdit::moveEvent(event);
  PlaceLabel();
}

void TLabeledEdit::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  PlaceLabel();
  FEditLabel->show();
}

void TLabeledEdit::hideEvent(QHideEvent* event) {
  QLineEdit::hideEvent(event);
  FEditLabel->hide();
}

}  // namespace rolvane
