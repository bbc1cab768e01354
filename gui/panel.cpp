/*
 * A raised frame that takes no focus and redraws its centred caption whenever SetCaption changes
 * it.
 */
#include "gui/panel.h"

#include <QPainter>

namespace rolvane {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
}

void TPanel::SetCaption(const QString& caption) {
  FCaption = caption;
  update();
}

void TPanel::paintEvent(QPaintEvent* event) {
  // The frame paints first, so the caption lies on top, centred inside the bevel.
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}

}  // namespace rolvane
