// The application object: it catches an exception that escapes the handling of any event
// and shows it in the default error box, and the message loop goes on.
#pragma once

#include <QApplication>

#include "core/text_ops.h"

namespace rolvane {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Call inside a catch block: shows the exception being handled. Needs a QApplication
  // (of any class), not necessarily a TApplication.
  static void HandleException();
  // The default error box: modal over the active window, stop icon, one OK button,
  // caption the application title, the message with the full-stop rule.
  static void ShowException(TextView message);
  // The title derived from the program file's name.
  static Text Title();
};

}  // namespace rolvane
