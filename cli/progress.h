// The one-line progress of a download on a terminal, erased when the download ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace rolvane::cli {

// Draws the download's progress (when `ativa`) as one line on `err`, redrawn in place; the
// destructor erases it, so a message after it starts a clean line.
class LinhaProgresso {
 public:
  LinhaProgresso(std::ostream& err, bool ativa);
  ~LinhaProgresso();
  LinhaProgresso(const LinhaProgresso&) = delete;
  LinhaProgresso& operator=(const LinhaProgresso&) = delete;

  // A progress report of the download: the body bytes so far and the total (-1 unknown).
  void Mostrar(int64_t received, int64_t total);
  // Erases the line, for a message between two attempts; the next report draws it again.
  void Apagar();

 private:
  std::ostream& err_;
  bool ativa_;
  size_t largura_ = 0;
  std::chrono::steady_clock::time_point ultima_{};
};

// 1234567 as "1.234.567".
std::string Agrupado(int64_t value);

}  // namespace rolvane::cli
