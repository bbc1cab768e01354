/*
 * Writes entries or a history as text into a Destino, and reads back what the named file already
 * held. Gravar and GravarHistorico pass on the bytes block by block and end with Preparar; only
 * Confirmar calls Commit, so it has to come after them.
 */
#include "output/history_forms.h"
#include "output/replaced_file.h"
#include "output/saida_texto.h"

namespace rolvane::output {
namespace {

class TSaidaTexto : public TSaida {
 public:
  TSaidaTexto(const TOpcoesTexto& opcoes, std::unique_ptr<Destino> destino,
              std::optional<std::string> arquivo, bool segmento)
      : opcoes_(opcoes),
        destino_(std::move(destino)),
        arquivo_(std::move(arquivo)),
        segmento_(segmento) {}

  TAnteriores LerAnteriores() override {
    // With no file name there is nothing earlier to read, and the result is empty.
    if (!arquivo_)
      return {};
    return ArquivoAnterior(
        *arquivo_, *destino_,
        [&](std::string_view bytes, std::vector<TEntradaGravada>& entradas, std::string& motivo) {
          // segmento_ is used only for this reading; when writing, the segment column follows
          // entradas.ComSegmento().
          return LerFormaTexto(bytes, opcoes_, segmento_, entradas, motivo);
        });
  }

  void Gravar(const TEntradas& entradas) override {
    EscreverEntradasUtf8(entradas, opcoes_,
                         [&](std::string_view bytes) { destino_->Write(bytes); });
    destino_->Preparar();
  }
  void GravarHistorico(const THistorico& linhas) override {
    EscreverHistoricoUtf8(linhas, opcoes_, [&](std::string_view bytes) { destino_->Write(bytes); });
    destino_->Preparar();
  }
  void Confirmar() override { destino_->Commit(); }

 private:
  TOpcoesTexto opcoes_;
  std::unique_ptr<Destino> destino_;
  std::optional<std::string> arquivo_;
  bool segmento_;
};

}  // namespace

std::unique_ptr<TSaida> SaidaTexto(const TOpcoesTexto& opcoes, std::unique_ptr<Destino> destino,
                                   std::optional<std::string> arquivo, bool segmento) {
  return std::make_unique<TSaidaTexto>(opcoes, std::move(destino), std::move(arquivo), segmento);
}

}  // namespace rolvane::output
