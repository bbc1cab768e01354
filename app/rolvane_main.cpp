// The window program: one application object, the main window, the message loop.
#include <memory>

#include "gui/application.h"
#include "gui/frm_main.h"
#include "gui/program_icon.h"

namespace rolvane {

int Rolvane(const char* programPath) {
  // Per-monitor scaling, fractional factors kept as they are.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  // The program reads no command line: Qt gets the program's name alone.
  int argc = 1;
  char* argv[] = {const_cast<char*>(programPath), nullptr};
  TApplication application(argc, argv);
  // The icon of every window, title bar and taskbar; the desktop entry's name lets a
  // Wayland taskbar find the same icon. The title stays the window's own.
  TApplication::setWindowIcon(ProgramIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("rolvane"));

  auto form = std::make_unique<TForm1>();
  Form1 = form.get();
  form->show();
  TApplication::exec();
  Form1 = nullptr;
  return 0;
}

}  // namespace rolvane

int main(int argc, char** argv) {
  return rolvane::Rolvane(argc > 0 ? argv[0] : "Rolvane");
}
