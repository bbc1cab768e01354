/*
 * Lays out child widgets from the geometry and edge distances recorded when each was added. A
 * resize of the parent reaches eventFilter, which calls Apply. Apply starts from the recorded
 * geometry, not the current one, so repeated resizes add no drift. Entries hold plain pointers, so
 * a child must outlive the layout passes.
 */
#include "gui/anchors.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace rolvane {

TAnchorKeeper::TAnchorKeeper(QWidget* parent) : QObject(parent), parent_(parent) {
  parent->installEventFilter(this);
}

// The parent must already have its design size here, since the right and bottom distances are
// measured from it.
void TAnchorKeeper::Anchor(QWidget* child, TAnchors anchors) {
  const QRect g = child->geometry();
  entries_.push_back({child, anchors, false, g, parent_->width() - (g.x() + g.width()),
                      parent_->height() - (g.y() + g.height())});
}

void TAnchorKeeper::DockBottom(QWidget* child) {
  entries_.push_back({child, 0, true, child->geometry(), 0, 0});
  Apply();
}

void TAnchorKeeper::Apply() {
  const int w = parent_->width();
  const int h = parent_->height();
  for (const Entry& e : entries_) {
    if (e.dockBottom) {
      const int height = e.design.height();
      e.child->setGeometry(0, h - height, w, height);
      continue;
    }
    QRect g = e.design;
    if ((e.anchors & akRight) != 0) {
      if ((e.anchors & akLeft) != 0) {
        // Anchored on both sides, the child stretches: x 89 and width 569 in a parent of 767 leave
        // 109 on the right, so at 867 the width becomes 669.
        g.setWidth(std::max(0, w - e.right - g.x()));
      } else {
        g.moveLeft(w - e.right - g.width());
      }
    }
    if ((e.anchors & akBottom) != 0) {
      if ((e.anchors & akTop) != 0) {
        g.setHeight(std::max(0, h - e.bottom - g.y()));
      } else {
        g.moveTop(h - e.bottom - g.height());
      }
    }
    e.child->setGeometry(g);
  }
}

bool TAnchorKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize)
    Apply();
  return QObject::eventFilter(watched, event);
}

}  // namespace rolvane
