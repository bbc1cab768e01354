// The lines of a report (named fields, UTF-8 values, written as they come) in the command
// line's text forms: CSV (with its header under csvAspas, and the spreadsheet's marks under
// planilha), JSON Lines, and one JSON array of objects for Json.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "output/forms.h"

namespace rolvane {
class BlocoUtf8;
}

namespace rolvane::output {

class TEscritorRelatorio {
 public:
  // `campos` are the field names, ASCII; they must outlive the writer.
  TEscritorRelatorio(std::span<const std::string_view> campos, const TOpcoesTexto& opcoes,
                     std::function<void(std::string_view)> addBytes);
  ~TEscritorRelatorio();
  TEscritorRelatorio(const TEscritorRelatorio&) = delete;
  TEscritorRelatorio& operator=(const TEscritorRelatorio&) = delete;

  // One line: as many values as fields, in their order.
  void Linha(std::span<const std::string_view> valores);
  // Ends the JSON array and hands on the last bytes.
  void Fim();

 private:
  void Inicio();

  std::span<const std::string_view> campos_;
  TOpcoesTexto opcoes_;
  std::function<void(std::string_view)> addBytes_;
  std::unique_ptr<BlocoUtf8> bloco_;
  bool iniciado_ = false;
  bool primeira_ = true;
};

}  // namespace rolvane::output
