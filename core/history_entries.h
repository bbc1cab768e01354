// The rows of the table in force's history: one wording of an annex item for each NCM code,
// with its status on the reference date and its dates. Every output writes the fields in
// this order under these names.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/text_ops.h"

namespace rolvane {

struct TLinhaHistorico {
  Text Anexo;  // "II"
  Text Item;   // "2.0"
  Text CEST;
  Text NCM;
  Text Descricao;
  Text Situacao;  // "vigente", "futura", "anterior", "revogada", "sem_efeitos"
  Text Inicio;    // ISO dates, empty when unknown
  Text Fim;
  Text Ato;  // "Conv. ICMS 66/22"
  Text SegmentoCodigo;
  Text Segmento;
};

inline constexpr std::array<std::string_view, 11> kCamposHistorico = {
    "anexo",           "item",    "cest", "ncm", "descricao", "situacao", "inicio", "fim", "ato",
    "segmento_codigo", "segmento"};

// The fields of a row in kCamposHistorico's order.
inline std::array<TextView, 11> CamposDe(const TLinhaHistorico& l) {
  return {l.Anexo, l.Item, l.CEST,           l.NCM,     l.Descricao, l.Situacao, l.Inicio,
          l.Fim,   l.Ato,  l.SegmentoCodigo, l.Segmento};
}

using THistorico = std::vector<TLinhaHistorico>;

}  // namespace rolvane
