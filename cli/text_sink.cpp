/*
 * Writes the entries as UTF-8 text to a destination that the sink owns, passing the bytes on as
 * the encoder produces them. The commit comes only after the last byte, so an exception while
 * writing leaves the destination uncommitted.
 */
#include "cli/sink.h"

namespace rolvane::cli {
namespace {

class TSaidaTexto : public TSaida {
 public:
  TSaidaTexto(const TOpcoesTexto& opcoes, std::unique_ptr<Destino> destino)
      : opcoes_(opcoes), destino_(std::move(destino)) {}
  void Gravar(const TEntradas& entradas) override {
    EscreverEntradasUtf8(entradas, opcoes_,
                         [&](std::string_view bytes) { destino_->Write(bytes); });
    destino_->Commit();
  }

 private:
  TOpcoesTexto opcoes_;
  std::unique_ptr<Destino> destino_;
};

}  // namespace

std::unique_ptr<TSaida> SaidaTexto(const TOpcoesTexto& opcoes, std::unique_ptr<Destino> destino) {
  return std::make_unique<TSaidaTexto>(opcoes, std::move(destino));
}

}  // namespace rolvane::cli
