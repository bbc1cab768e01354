// rolvane-window-fill ROWS FORM (FORM: csv, json or sql): one query of the window against
// rolvane-cli's routine, on a generated page of ROWS rows served on loopback. Prints one
// line of figures, each measured from the end of the download (the hourglass going away):
//   rows page_bytes page_utf16_bytes window_s cli_s window_peak_bytes copy_s reader_peak_bytes
// window_s runs until the result is drawn, cli_s until the CLI's whole output is written;
// window_peak_bytes is the peak resident memory of the query above the idle window, copy_s
// the time of Ctrl+A, Ctrl+C afterwards. rolvane-window-fill ROWS reader prints
// reader_peak_bytes alone: the peak of the same page's reading (download included) without
// the window's output, for how much of the window's peak is the reader's.
// bench/window_fill.sh runs both for a table.
//
// The window is measured first, in a fresh process, so no freed memory of an earlier query
// hides its peak. The peak comes from Linux's /proc (0 where there is none).
#include <QApplication>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "gui/frm_main.h"
#include "gui/qt_text.h"
#include "net/http.h"
#include "reading/leitura_cest.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 where there is none.
long long StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::stoll(line.substr(length + 1)) * 1024;
  }
  return 0;
}

// Starts the peak resident memory afresh from the current one.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string format = argc == 3 ? argv[2] : "";
  const int forma = format == "csv"      ? 0
                    : format == "json"   ? 1
                    : format == "sql"    ? 2
                    : format == "reader" ? 3
                                         : -1;
  if (argc != 3 || forma < 0 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: rolvane-window-fill ROWS csv|json|sql\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  rolvane::testing::PageOptions options;
  options.rows = std::atoi(argv[1]);
  const std::string page = rolvane::testing::GeneratePage(options);
  const long long utf16Bytes = QString::fromUtf8(page).size() * 2LL;
  rolvane::testing::LoopbackServer server(
      [&](const std::string&) { return rolvane::testing::LoopbackServer::Ok(page); });
  const std::string url = server.Url("/legislacao/convenios/2015/cv146_15");

  if (format == "reader") {
    // As the window's query does up to its output, with the window idle.
    rolvane::TForm1 idleForm;
    idleForm.show();
    QApplication::processEvents();
    ResetPeak();
    const long long idle = StatusBytes("VmRSS");
    {
      rolvane::TLeituraCEST leitura;
      leitura.SetURL(rolvane::ToText(QString::fromStdString(url)));
      leitura.Ler();
    }
    std::printf("%lld\n", idle > 0 ? StatusBytes("VmHWM") - idle : 0);
    return 0;
  }

  Clock::time_point downloaded;
  rolvane::DownloadSettings download;
  download.busy = [&](bool busy) {
    if (!busy)
      downloaded = Clock::now();
  };
  rolvane::TForm1 form(download);
  form.show();
  form.EdtURLLei->setText(QString::fromStdString(url));
  form.CbResultado->setCurrentIndex(forma);
  QApplication::processEvents();

  ResetPeak();
  const long long idle = StatusBytes("VmRSS");
  form.Button1Click(nullptr);
  QApplication::processEvents();  // the one repaint of the memo
  const Clock::time_point drawn = Clock::now();
  const long long peak = StatusBytes("VmHWM");
  const double windowSeconds = Seconds(downloaded, drawn);

  form.Memo1->SelectAll();
  const Clock::time_point copyStart = Clock::now();
  form.Memo1->Copy();
  const double copySeconds = Seconds(copyStart, Clock::now());

  std::ostringstream out;
  std::ostringstream err;
  const int status = rolvane::RunCli({"--url", url, "--format", format}, out, err, {});
  const Clock::time_point written = Clock::now();
  if (status != 0 || form.Memo1->LineCount() == 0) {
    std::fprintf(stderr, "query failed: %s\n", err.str().c_str());
    return 1;
  }
  std::printf("%d %zu %lld %.4f %.4f %lld %.4f\n", options.rows, page.size(), utf16Bytes,
              windowSeconds, Seconds(downloaded, written), idle > 0 ? peak - idle : 0, copySeconds);
  return 0;
}
