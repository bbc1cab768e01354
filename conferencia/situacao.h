// The status of one item against the table on its document's date.
#pragma once

#include <string>

#include "conferencia/cobertura.h"
#include "conferencia/conferencia.h"
#include "vigente/calendar_date.h"

namespace rolvane::conferencia {

struct TJulgamento {
  TSituacaoItem situacao = TSituacaoItem::Ok;
  std::string sugeridos;
  std::string detalhe;
};

TJulgamento Julgar(const TIndiceCobertura& indice, const TItemLido& item, TData data);

}  // namespace rolvane::conferencia
