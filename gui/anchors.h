// Keeps child widgets at their anchored distances from the parent's edges when the parent
// is resized, and keeps bottom-docked widgets along the bottom edge at full width.
#pragma once

#include <QObject>
#include <QRect>
#include <vector>

class QWidget;

namespace rolvane {

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

class TAnchorKeeper : public QObject {
 public:
  // Watches `parent`'s resizes; the distances are taken when a child is added.
  explicit TAnchorKeeper(QWidget* parent);

  // An unanchored axis keeps the child's position and size on that axis.
  void Anchor(QWidget* child, TAnchors anchors);
  // Full width, its current height, at the bottom; the parent's other children keep their
  // places (docking does not shrink them).
  void DockBottom(QWidget* child);
  // Places every child for the parent's current size.
  void Apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QWidget* child;
    TAnchors anchors;
    bool dockBottom;
    QRect design;  // geometry when added
    int right;     // distance from the parent's right edge when added
    int bottom;    // distance from the parent's bottom edge when added
  };

  QWidget* parent_;
  std::vector<Entry> entries_;
};

}  // namespace rolvane
