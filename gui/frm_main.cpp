#include "gui/frm_main.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>
#include <utility>
#include <vector>

#include "gui/application.h"
#include "gui/fonts.h"
#include "gui/qt_text.h"
#include "net/http.h"
#include "output/forms.h"
#include "reading/leitura_cest.h"

namespace rolvane {

TForm1* Form1 = nullptr;

namespace {

// Client area at 96 dpi; Qt's device-independent pixels scale it on other displays.
constexpr int kClientWidth = 767;
constexpr int kClientHeight = 512;

// The result's lines, each made once at its size and handed to the memo in one step, which
// keeps them as they are: none is copied after that, not even the one long JSON line.
std::vector<Text> LinhasDoResultado(const TRolvaneItems& itens, TFormaResultado forma) {
  std::vector<Text> linhas;
  if (forma != TFormaResultado::Json)
    linhas.reserve(static_cast<size_t>(itens.Count()));
  EscreverResultado(itens, forma, [&](Text&& linha) { linhas.push_back(std::move(linha)); });
  return linhas;
}

}  // namespace

TForm1::TForm1(DownloadSettings download, QWidget* parent)
    : QWidget(parent), FDownload(std::move(download)) {
  RegisterMissingFonts();
  setWindowTitle(QStringLiteral("Consultar Rolvane"));
  resize(kClientWidth, kClientHeight);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFont(FonteTahoma());

  Label1 = new QLabel(QStringLiteral("Resultado em"), this);
  Label1->setGeometry(664, 3, 78, 16);

  Button1 = new QPushButton(QStringLiteral("Consultar"), this);
  Button1->setGeometry(8, 7, 75, 33);
  // Enter presses the button only while it has the focus (in a plain window autoDefault
  // does no more than that); it is never the window's default button.
  Button1->setAutoDefault(true);
  Button1->setDefault(false);

  Memo1 = new TMemo(this);
  Memo1->setGeometry(0, 44, 767, 464);
  Memo1->setFont(FonteCourierNew());

  EdtURLLei = new TLabeledEdit(this);
  EdtURLLei->EditLabel()->setText(QStringLiteral("URL Lei"));
  EdtURLLei->EditLabel()->resize(42, 16);
  EdtURLLei->setGeometry(89, 19, 569, 24);
  EdtURLLei->setText(ToQString(kEnderecoPadrao));

  CbResultado = new QComboBox(this);
  CbResultado->setEditable(false);
  CbResultado->addItems(
      {QStringLiteral("CSV"), QStringLiteral("Json"), QStringLiteral("Insert Into")});
  CbResultado->setCurrentIndex(0);
  CbResultado->setGeometry(664, 19, 95, 24);

  Panel1 = new TPanel(this);
  Panel1->setFont(FonteTahoma(true));
  // "Consultar" keeps the focus after a query, so the advice starts with the click that
  // takes it into the result.
  Panel1->SetCaption(QStringLiteral(
      "Clique no resultado, selecione-o (Ctrl+A), copie-o (Ctrl+C) e cole-o na planilha ou no "
      "banco de dados."));
  Panel1->setGeometry(0, kClientHeight - 32, kClientWidth, 32);
  // The memo reaches under the panel, as drawn; the end of a result must not hide there.
  // Both keep to the bottom edge, so the overlap stays as it is when the window is resized.
  Memo1->SetCoveredBottom(Memo1->geometry().bottom() + 1 - Panel1->y());

  FAnchors = new TAnchorKeeper(this);
  FAnchors->Anchor(Label1, akTop | akRight);
  FAnchors->Anchor(Button1, akLeft | akTop);
  FAnchors->Anchor(Memo1, akLeft | akTop | akRight | akBottom);
  FAnchors->Anchor(EdtURLLei, akLeft | akTop | akRight);
  FAnchors->Anchor(CbResultado, akTop | akRight);
  FAnchors->DockBottom(Panel1);

  setTabOrder(Button1, Memo1);
  setTabOrder(Memo1, EdtURLLei);
  setTabOrder(EdtURLLei, CbResultado);
  Button1->setFocus();

  // Qt does not carry exceptions through its signal dispatch, so the click hands a
  // failed query to the application's error box right here.
  connect(Button1, &QPushButton::clicked, this, [this] {
    try {
      Button1Click(Button1);
    } catch (...) {
      TApplication::HandleException();
    }
  });

  // The hourglass while the page downloads, on the GUI thread that runs the query; a hook
  // the caller gave is told as well.
  FDownload.busy = [told = std::move(FDownload.busy)](bool busy) {
    if (busy) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QGuiApplication::restoreOverrideCursor();
    }
    if (told)
      told(busy);
  };
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event) {
  if (!FShown) {
    FShown = true;
    if (const QScreen* screen = this->screen()) {
      // The whole window, frame included, where the platform reports its frame by now.
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  auto leitura = std::make_unique<TLeituraCEST>(FDownload);
  // Ends the memo's update, if one was begun, before the reader is freed: on success and
  // on failure alike.
  struct EndUpdateIfBegun {
    TMemo* memo;
    bool begun = false;
    ~EndUpdateIfBegun() {
      if (begun)
        memo->EndUpdate();
    }
  } update{Memo1};

  Memo1->Clear();
  leitura->SetURL(ToText(EdtURLLei->text()));
  leitura->Ler();

  const int index = CbResultado->currentIndex();
  if (index < 0 || index > 2)
    return;
  const auto forma = static_cast<TFormaResultado>(index);
  Memo1->SetWordWrap(forma == TFormaResultado::Json);
  Memo1->BeginUpdate();
  update.begun = true;
  Memo1->AddLines(LinhasDoResultado(leitura->Itens(), forma));
}

}  // namespace rolvane
