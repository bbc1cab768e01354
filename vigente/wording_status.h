// Each wording's dates completed from its item's other wordings and revocations, and its
// status on the reference date.
#pragma once

#include <vector>

#include "vigente/wording.h"

namespace rolvane {

// Fills Fim where the page leaves it out (the day before the wording that replaces it, or
// before the item's revocation), then every Situacao on `referencia`.
void ResolverSituacoes(std::vector<TRedacao>& redacoes, const std::vector<TRevogacao>& revogacoes,
                       TData referencia);

// One wording's status on `referencia` from its own flags and dates.
TSituacao SituacaoEm(const TRedacao& redacao, TData referencia);

}  // namespace rolvane
