/*
 * Reads a page into items, one step over the whole text after another, then reworks their NCM
 * texts and sorts them.
 */
#include "reading/page_sweep.h"
#include "reading/row_parsing.h"
#include "tests/reference/reference.h"

namespace rolvane::reference {

void LerItens(TextView pagina, TRolvaneItems& itens) {
  Text texto = rolvane::ReplaceAll(rolvane::ReplaceAll(pagina, u"\r", u""), u"\n", u"");
  texto = rolvane::ReplaceAll(texto, u"</table>", u"\u00A9");
  TextList linhas;
  for (const Text& chunk : rolvane::SplitText(texto, u"\u00A9"))
    ExtrairLinhas(chunk, linhas);
  TProcessadorDeLinhas(itens).ProcessarLinhas(linhas);
}

void LerTexto(TextView pagina, TRolvaneItems& itens) {
  LerItens(pagina, itens);
  // Before SepararPorEspaco, which would cut chapter wording apart at its spaces.
  TratarCapitulos(itens);
  SepararPorEspaco(itens);
  SortByCEST(itens);
}

}  // namespace rolvane::reference
