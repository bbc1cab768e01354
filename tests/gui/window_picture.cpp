// Renders the window with a query's result in it, for the README: window_picture OUT.png
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "gui/frm_main.h"
#include "gui/qt_text.h"
#include "reading/leitura_cest.h"
#include "tests/gui/sample_page.h"
#include "tests/support/loopback_server.h"

namespace {

std::string PicturePage() {
  using rolvane::testing::GuiRow;
  return "<table>" + GuiRow("ITEM", "CEST", "NCM/SH", "DESCRIÇÃO") +
         GuiRow("1.0", "01.001.00", "3815.12.10<br>3815.12.90",
                "Catalisadores em colmeia cerâmica ou metálica para conversão catalítica de "
                "gases de escape de veículos") +
         GuiRow("2.0", "01.002.00", "3917.21.00",
                "Tubos e seus acessórios (por exemplo, juntas, cotovelos, flanges, uniões), "
                "de plásticos") +
         GuiRow("3.0", "01.003.00", "3918.10.00", "Protetores de caçamba") +
         GuiRow("4.0", "01.004.00", "3923.30.00", "Reservatórios de óleo") +
         GuiRow("5.0", "01.005.00", "3926.30.00", "Frisos, decalques, molduras e acabamentos") +
         GuiRow("6.0", "01.006.00", "4010.31.00<br>4010.32.00<br>4010.33.00",
                "Correias de transmissão de borracha vulcanizada") +
         GuiRow("7.0", "01.007.00", "4016.93.00", "Juntas de vedação de borracha vulcanizada") +
         GuiRow("8.0", "01.008.00", "4016.99.90", "Partes de veículos automóveis") +
         GuiRow("9.0", "01.009.00", "4504.90.00", "Juntas, gaxetas e semelhantes, de cortiça") +
         GuiRow("10.0", "01.010.00", "6813.81.10",
                "Guarnições de fricção (por exemplo, placas, rolos, tiras, segmentos, discos, "
                "anéis, pastilhas), não montadas") +
         "</table>";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_picture OUT.png\n");
    return 2;
  }
  // Has to be set before the QApplication is built, because its constructor picks the platform
  // plugin.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt is told of the program name only, so argv[1] stays ours for the output path. QApplication
  // keeps a reference to this count, so it must outlive app.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // Answers each request with the same page, whatever the path, so the picture needs no network.
  rolvane::testing::LoopbackServer server(
      [](const std::string&) { return rolvane::testing::LoopbackServer::Ok(PicturePage()); });

  rolvane::TForm1 form;
  form.show();
  form.EdtURLLei->setText(
      QString::fromStdString(server.Url("/legislacao/convenios/2015/cv146_15")));
  form.CbResultado->setCurrentIndex(2);  // the statements users paste into their databases
  // The handler is called directly, as no event loop runs here; the grab below shows what the form
  // holds once it returns.
  form.Button1Click(nullptr);
  // Show the address a user starts with, not the loopback one the picture was made with.
  form.EdtURLLei->setText(rolvane::ToQString(rolvane::kEnderecoPadrao));
  // setText leaves the cursor at the end, which would scroll a long address out of view at its
  // start.
  form.EdtURLLei->setCursorPosition(0);
  form.Button1->setFocus();
  // Without exec(), pending events such as the focus change are delivered only here, so this comes
  // before the grab.
  QApplication::processEvents();
  // The image format follows the suffix of the path. A failed save exits with 1, wrong usage with
  // 2.
  if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
