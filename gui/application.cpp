/*
 * Turns an exception thrown during event delivery into a modal error box. notify catches it and
 * calls HandleException, which picks the message by exception type and passes it to ShowException.
 * The event then counts as unhandled and the loop continues.
 */
#include "gui/application.h"

#include <QMessageBox>
#include <exception>

#include "core/encoding.h"
#include "core/error_text.h"
#include "core/errors.h"
#include "gui/qt_text.h"

namespace rolvane {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
    return false;
  }
}

void TApplication::HandleException() {
  Text message;
  try {
    // Rethrows the exception in flight to sort it by type; with none in flight this ends the
    // program.
    throw;
  } catch (const Exception& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = Utf8ToText(e.what());
  } catch (...) {
    message = u"Erro desconhecido";
  }
  ShowException(message);
}

Text TApplication::Title() {
  return TituloAplicacao(ToText(applicationFilePath()));
}

void TApplication::ShowException(TextView message) {
  QMessageBox box(QMessageBox::Critical, ToQString(Title()), ToQString(TextoDoErro(message)),
                  QMessageBox::Ok, QApplication::activeWindow());
  // The message may quote a server's answer: show it as it is, never as mark-up.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // Runs a nested event loop and returns only once the box is closed.
  box.exec();
}

}  // namespace rolvane
