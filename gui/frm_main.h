// The query window: the user edits the page's address, picks the output form and presses
// "Consultar"; the result goes into the memo.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "gui/anchors.h"
#include "gui/labeled_edit.h"
#include "gui/memo.h"
#include "gui/panel.h"
#include "net/http.h"

namespace rolvane {

class TForm1 : public QWidget {
 public:
  // Each query downloads with `download` (the window's defaults unless a test says), the
  // hourglass shown while it runs (before download.busy, if given, is told).
  explicit TForm1(DownloadSettings download = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Runs one query. A failure leaves it as an exception (the click on Button1 hands it
  // to the application's error box).
  void Button1Click(QObject* Sender);

  // Created in this order; later ones lie above earlier ones.
  QLabel* Label1;
  QPushButton* Button1;
  TMemo* Memo1;
  TLabeledEdit* EdtURLLei;
  QComboBox* CbResultado;
  TPanel* Panel1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TAnchorKeeper* FAnchors;
  DownloadSettings FDownload;
  bool FShown = false;
};

// The one main window, while the program runs.
extern TForm1* Form1;

}  // namespace rolvane
