// The segments Anexo I names (ITEM, NOME DO SEGMENTO, CÓDIGO DO SEGMENTO): an entry's
// segment is the one whose code is its CEST's first two digits. The codes have gaps, so a
// code is looked up, never counted.
#pragma once

#include <map>
#include <optional>

#include "core/text_ops.h"

namespace rolvane {

struct TSegmento {
  Text Codigo;  // "01"
  Text Nome;    // as Anexo I writes it
};

class TSegmentos {
 public:
  // The columns of the name and the code when `celulas` is the header of Anexo I's table.
  static bool EhCabecalho(const TextList& celulas, size_t& nome, size_t& codigo);
  // A row of that table; false when its code cell holds no two-digit code.
  bool Adicionar(const TextList& celulas, size_t nome, size_t codigo);
  // The segment of a CEST code ("01.001.00" is segment "01"), if Anexo I names it.
  std::optional<TSegmento> DoCEST(TextView cest) const;
  bool Vazio() const { return segmentos_.empty(); }

 private:
  std::map<Text, Text> segmentos_;
};

}  // namespace rolvane
