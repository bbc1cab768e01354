/*
 * Turns a checked item into what the report writes: its status as a fixed lowercase name, and its
 * line as eleven text fields in column order.
 */
#include "conferencia/conferencia.h"

namespace rolvane::conferencia {

std::string_view NomeDaSituacao(TSituacaoItem situacao) {
  switch (situacao) {
    case TSituacaoItem::Ok:
      return "ok";
    case TSituacaoItem::SemCest:
      return "sem_cest";
    case TSituacaoItem::CestNaoCobreNcm:
      return "cest_nao_cobre_ncm";
    case TSituacaoItem::CestForaDeVigor:
      return "cest_fora_de_vigor";
    case TSituacaoItem::CestInexistente:
      return "cest_inexistente";
    case TSituacaoItem::EscalaNaoRelevante:
      return "escala_nao_relevante";
    case TSituacaoItem::NcmInvalido:
      return "ncm_invalido";
    case TSituacaoItem::ArquivoInvalido:
      return "arquivo_invalido";
  }
  // Reached only with a value outside the enum.
  return "ok";
}

std::array<std::string_view, 11> CamposDe(const TLinhaConferencia& l) {
  // The views point into `l`, which must outlive them; the status name is a literal.
  return {l.arquivo,   l.chave,  l.item,
          l.data,      l.codigo, l.descricao,
          l.ncm,       l.cest,   NomeDaSituacao(l.situacao),
          l.sugeridos, l.detalhe};
}

}  // namespace rolvane::conferencia
