#include "cli/error_context.h"

#include <memory>

#include "core/encoding.h"
#include "core/errors.h"
#include "reading/leitura_cest.h"
#include "reading/ncm_expansion.h"

namespace rolvane::cli {
namespace {

// The page's entries as its rows give them, before any normalisation.
class TSonda : public TLeituraCEST {
 public:
  void LerSemNormalizar(TextView pagina) { LerItens(pagina); }
};

// Whether normalising this one entry alone fails with `mensagem`: in the chapter step only,
// or in both steps. Run only after a failure, so a successful run pays nothing for it.
bool FalhaSozinha(const TRolvane& item, const Text& mensagem, bool ambos) {
  TRolvaneItems sozinho;
  auto copia = std::make_unique<TRolvane>();
  copia->SetCEST(item.CEST());
  copia->SetNCM(item.NCM());
  sozinho.Add(std::move(copia));
  try {
    TratarCapitulos(sozinho);
    if (ambos)
      SepararPorEspaco(sozinho);
  } catch (const Exception& e) {
    return e.Message() == mensagem;
  }
  return false;
}

}  // namespace

std::optional<std::string> ContextoDaConversao(TextView pagina, const Text& mensagem) {
  TSonda todas;
  todas.LerSemNormalizar(pagina);
  const TRolvaneItems& itens = todas.Itens();
  auto contexto = [](const TRolvane& item) {
    return "CEST " + TextToUtf8(item.CEST()) + ", NCM \"" + TextToUtf8(item.NCM()) + "\"";
  };
  // The chapter step runs over all entries first, visiting them from the last one down; the
  // list step then goes from the first.
  for (int32_t i = itens.Count(); i-- > 0;) {
    if (FalhaSozinha(itens[i], mensagem, false))
      return contexto(itens[i]);
  }
  for (int32_t i = 0; i < itens.Count(); ++i) {
    if (FalhaSozinha(itens[i], mensagem, true))
      return contexto(itens[i]);
  }
  return std::nullopt;
}

}  // namespace rolvane::cli
