// A panel with a raised one-pixel bevel and a caption centred both ways.
#pragma once

#include <QFrame>
#include <QString>

namespace rolvane {

class TPanel : public QFrame {
 public:
  explicit TPanel(QWidget* parent = nullptr);

  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FCaption;
};

}  // namespace rolvane
