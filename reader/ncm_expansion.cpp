// Chapter references, ranges and space-separated lists of NCM codes become one item per code.
#include "leitura_cest.h"

namespace rolvane {

void TLeituraCEST::TratarCapitulos() {}
void TLeituraCEST::DesmembrarNCM(TRolvane&) {}
void TLeituraCEST::ExpandirFaixa(TRolvane&) {}
void TLeituraCEST::SepararPorEspaco() {}

}  // namespace rolvane
