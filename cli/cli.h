// The command-line program: the window's query (same reader, same result lines, same error
// text) for scripts and scheduled jobs.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http.h"

namespace rolvane {

inline constexpr int kSaidaSucesso = 0;
inline constexpr int kSaidaFalha = 1;         // the query failed, or its input or output did
inline constexpr int kSaidaUso = 2;           // bad command line
inline constexpr int kSaidaSemMudanca = 3;    // --sem-mudanca-sai-3 and nothing changed
inline constexpr int kSaidaDivergencias = 4;  // --conferir and some item is not ok

// What the program reads besides its arguments.
struct CliEnvironment {
  // Standard input, read for "--input -"; null when there is none.
  std::istream* input = nullptr;
  // The progress line of a download is drawn on the error stream only when it is a terminal.
  bool errorIsTerminal = false;
  // Waits between the attempts of --tentativas; null sleeps.
  std::function<void(std::chrono::seconds)> esperar;
  // What every download starts from before the options have their say: the program's
  // defaults, or a test's authority, sockets and bounds.
  DownloadSettings download;
  // ROLVANE_ODBC: the connection string for --odbc given without one.
  std::optional<std::string> odbc;
  // The columns of the console standard output shows in, 0 for a file or a pipe: in a
  // console --help wraps its lines to fit.
  int outputColumns = 0;
  // Takes what a finished query read, for the system to take back when the program ends:
  // freeing the 1.5 million items of the largest page one by one took a fifth of the
  // program's time. Null frees it before RunCli returns, as a caller that goes on needs.
  std::function<void(std::shared_ptr<const void>)> guardarAteOFim;
};

// args are the arguments after the program's name. Results go to out (or to --output),
// messages to err; returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment);

}  // namespace rolvane
