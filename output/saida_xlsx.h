// The workbook (--format xlsx) as a result sink.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/destino.h"
#include "output/saida.h"

namespace rolvane::output {

// One workbook with one sheet: a frozen header row (CEST, NCM, Descrição and, with segments,
// Segmento), every cell text, the columns as wide as their longest text. Its bytes go into
// `destino` in one piece.
std::unique_ptr<TSaida> SaidaXlsx(bool digitos, std::unique_ptr<Destino> destino,
                                  std::optional<std::string> arquivo = std::nullopt);

// A workbook of report lines written as they come, in the library's constant memory: one
// sheet, a frozen header row of `campos` (their widths `larguras`), every cell text. Fim
// puts its bytes into `destino`, which must outlive it, in one piece and commits it; dropped
// before, it leaves nothing.
class TPlanilhaDeLinhas {
 public:
  TPlanilhaDeLinhas(std::span<const std::string_view> campos, std::span<const double> larguras,
                    const char* folha, Destino& destino);
  ~TPlanilhaDeLinhas();
  TPlanilhaDeLinhas(const TPlanilhaDeLinhas&) = delete;
  TPlanilhaDeLinhas& operator=(const TPlanilhaDeLinhas&) = delete;

  // As many UTF-8 values as fields. Raises EFalhaError past a sheet's rows or a cell's text.
  void Linha(std::span<const std::string_view> valores);
  void Fim();

 private:
  struct Estado;
  std::unique_ptr<Estado> e_;
};

}  // namespace rolvane::output
