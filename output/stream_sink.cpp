/*
 * Sends output bytes to a std::ostream that the caller owns and must keep alive as long as the
 * returned Destino. A stream in a failed state after a write or flush raises EFalhaError; Preparar
 * and Commit both just flush.
 */
#include <ostream>

#include "core/errors.h"
#include "output/destino.h"

namespace rolvane::output {
namespace {

class TDestinoStream : public Destino {
 public:
  explicit TDestinoStream(std::ostream& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_)
      Falhou();
  }
  void Preparar() override { Commit(); }
  void Commit() override {
    out_.flush();
    if (!out_)
      Falhou();
  }

 private:
  [[noreturn]] static void Falhou() {
    throw EFalhaError("não foi possível escrever na saída padrão");
  }
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<Destino> DestinoStream(std::ostream& out) {
  return std::make_unique<TDestinoStream>(out);
}

}  // namespace rolvane::output
