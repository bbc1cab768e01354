// What the window tests share: the application object with the default error box, and a
// watcher that closes every error box that opens, keeping what it showed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <vector>

#include "gui/application.h"

namespace rolvane::testing {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  int buttons;
  bool okButton;
  Qt::WindowModality modality;
  Qt::TextFormat format;
  QWidget* owner;
};

class BoxCloser {
 public:
  BoxCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible())
        return;
      seen_.push_back({box->windowTitle(), box->text(), box->icon(),
                       static_cast<int>(box->buttons().size()),
                       box->button(QMessageBox::Ok) != nullptr, box->windowModality(),
                       box->textFormat(), box->parentWidget()});
      box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                              : box->reject();
    });
    timer_.start();
  }
  const std::vector<SeenBox>& Seen() const { return seen_; }

 private:
  QTimer timer_;
  std::vector<SeenBox> seen_;
};

// Runs a QtTest object under the application object the program uses, offscreen unless
// told otherwise.
template <typename T>
int RunGuiTest(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  rolvane::TApplication app(argc, argv);
  T test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace rolvane::testing
