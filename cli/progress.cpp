/*
 * Redraws one line in place by returning the cursor to its start. `largura_` holds the widest text
 * drawn since the last erasure, which tells a shorter redraw and Apagar how much to blank; 0 means
 * nothing is drawn.
 */
#include "cli/progress.h"

#include <algorithm>
#include <ostream>

namespace rolvane::cli {

std::string Agrupado(int64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A dot precedes a digit when the characters left are a multiple of three: for 1234567, at i =
    // 1 and i = 4.
    if (i > 0 && (n - i) % 3 == 0)
      out += '.';
    out += digits[i];
  }
  return out;
}

LinhaProgresso::LinhaProgresso(std::ostream& err, bool ativa) : err_(err), ativa_(ativa) {}

LinhaProgresso::~LinhaProgresso() {
  Apagar();
}

void LinhaProgresso::Apagar() {
  if (largura_ > 0)
    err_ << '\r' << std::string(largura_, ' ') << '\r' << std::flush;
  largura_ = 0;
}

void LinhaProgresso::Mostrar(int64_t received, int64_t total) {
  if (!ativa_)
    return;
  const auto agora = std::chrono::steady_clock::now();
  const bool fim = total >= 0 && received >= total;
  // Redraws wait 100 ms, but the first report and a completed one skip the wait.
  if (largura_ > 0 && !fim && agora - ultima_ < std::chrono::milliseconds(100))
    return;
  ultima_ = agora;
  std::string linha = "Baixando: " + Agrupado(received) + " bytes";
  if (total >= 0) {
    linha += " de " + Agrupado(total);
    if (total > 0)
      linha += " (" + std::to_string(received * 100 / total) + "%)";
  }
  const size_t tamanho = linha.size();
  if (tamanho < largura_)
    linha.append(largura_ - tamanho, ' ');
  largura_ = std::max(largura_, tamanho);
  err_ << '\r' << linha << std::flush;
}

}  // namespace rolvane::cli
