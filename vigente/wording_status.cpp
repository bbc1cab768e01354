#include "vigente/wording_status.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "vigente/vigente_errors.h"

namespace rolvane {
namespace {

// A council's page revokes some hundreds of items; a page whose revocations would be weighed
// against its items' wordings more often than this is no such page, and would only keep the
// reading busy.
constexpr size_t kMaxRevogacoesPorItem = 10'000'000;

// The same revocation named again (one note naming an item twice, or two notes alike) is one
// revocation: applied once, not once for every time it is named.
std::vector<const TRevogacao*> Distintas(const std::vector<TRevogacao>& revogacoes) {
  const auto chave = [](const TRevogacao* r) {
    return std::make_tuple(r->Anexo, r->Itens.De, r->Itens.Ate, r->Data);
  };
  std::vector<const TRevogacao*> ordem;
  ordem.reserve(revogacoes.size());
  for (const TRevogacao& r : revogacoes)
    ordem.push_back(&r);
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](const TRevogacao* a, const TRevogacao* b) { return chave(a) < chave(b); });
  ordem.erase(
      std::unique(ordem.begin(), ordem.end(),
                  [&](const TRevogacao* a, const TRevogacao* b) { return chave(a) == chave(b); }),
      ordem.end());
  // Back in page order, which decides which revocation ends a wording first.
  std::sort(ordem.begin(), ordem.end());
  return ordem;
}

using Grupo = std::vector<size_t>;  // one item's wordings, in page order (newest first)

// A wording without an end ends the day before the wording that replaces it: the next to
// start after it, or, when its own start is unknown, the first to start among those the
// page prints above it. Sorted starts and a running minimum keep an item of many wordings
// from costing the square of their number.
void CompletarFins(std::vector<TRedacao>& r, const Grupo& grupo) {
  std::vector<TData> inicios;
  for (const size_t i : grupo) {
    if (!r[i].SemEfeitos && r[i].Inicio)
      inicios.push_back(*r[i].Inicio);
  }
  std::sort(inicios.begin(), inicios.end());
  std::optional<TData> primeiroAcima;  // the earliest start among the wordings above
  for (const size_t i : grupo) {
    TRedacao& w = r[i];
    if (!w.SemEfeitos && !w.Fim) {
      std::optional<TData> sucessora;
      if (w.Inicio) {
        const auto depois = std::upper_bound(inicios.begin(), inicios.end(), *w.Inicio);
        if (depois != inicios.end())
          sucessora = *depois;
      } else {
        sucessora = primeiroAcima;
      }
      if (sucessora)
        w.Fim = DiaAnterior(*sucessora);
    }
    if (!w.SemEfeitos && w.Inicio && (!primeiroAcima || *w.Inicio < *primeiroAcima))
      primeiroAcima = w.Inicio;
  }
}

// The item's last wording before `revogacao` takes effect: the one still without an end, or
// else the one ending last. A wording that starts on or after that day (the item given
// again) is not the one it ends.
TRedacao* UltimaRedacao(std::vector<TRedacao>& r, const Grupo& grupo, const TRevogacao& revogacao) {
  TRedacao* ultima = nullptr;
  for (const size_t i : grupo) {
    TRedacao& w = r[i];
    if (w.SemEfeitos || (revogacao.Data && w.Inicio && *w.Inicio >= *revogacao.Data))
      continue;
    if (!w.Fim)
      return &w;
    if (ultima == nullptr || *w.Fim > *ultima->Fim)
      ultima = &w;
  }
  return ultima;
}

void Revogar(TRedacao& w, const TRevogacao& revogacao) {
  if (w.FimPorRevogacao && w.Revogacao && (!revogacao.Data || *revogacao.Data >= *w.Revogacao))
    return;  // an earlier revocation already ended it
  if (revogacao.Data && w.Fim && *w.Fim < DiaAnterior(*revogacao.Data))
    return;  // it had ended before the revocation took effect
  w.FimPorRevogacao = true;
  w.Revogacao = revogacao.Data;
  if (revogacao.Data)
    w.Fim = DiaAnterior(*revogacao.Data);
}

}  // namespace

TSituacao SituacaoEm(const TRedacao& w, TData referencia) {
  if (w.SemEfeitos)
    return TSituacao::SemEfeitos;
  if (w.Inicio && *w.Inicio > referencia)
    return TSituacao::Futura;
  if (w.Fim) {
    if (*w.Fim >= referencia)
      return TSituacao::Vigente;
    return w.FimPorRevogacao ? TSituacao::Revogada : TSituacao::Anterior;
  }
  if (w.FimPorRevogacao)
    return TSituacao::Revogada;
  return w.Anterior ? TSituacao::Anterior : TSituacao::Vigente;
}

void ResolverSituacoes(std::vector<TRedacao>& redacoes, const std::vector<TRevogacao>& revogacoes,
                       TData referencia) {
  std::map<std::pair<size_t, Text>, Grupo> grupos;
  // The items of each annex in their numbers' order, for the revocations' ranges.
  std::map<std::pair<size_t, TChaveItem>, std::vector<Grupo*>> porItem;
  for (size_t i = 0; i < redacoes.size(); ++i)
    grupos[{redacoes[i].Anexo, redacoes[i].ItemTexto}].push_back(i);
  for (auto& [chave, grupo] : grupos) {
    CompletarFins(redacoes, grupo);
    if (const auto& item = redacoes[grupo.front()].Item)
      porItem[{chave.first, *item}].push_back(&grupo);
  }
  // Each match costs a pass over the item's wordings: those passes are what is counted.
  size_t pares = 0;
  for (const TRevogacao* r : Distintas(revogacoes)) {
    const TRevogacao& revogacao = *r;
    const auto fim = porItem.upper_bound({revogacao.Anexo, revogacao.Itens.Ate});
    for (auto it = porItem.lower_bound({revogacao.Anexo, revogacao.Itens.De}); it != fim; ++it) {
      for (Grupo* grupo : it->second) {
        pares += grupo->size();
        if (pares > kMaxRevogacoesPorItem) {
          throw ETabelaVigenteError(
              u"As revoga\u00E7\u00F5es da p\u00E1gina alcan\u00E7am as reda\u00E7\u00F5es dos "
              u"seus itens mais de " +
              FormatInteger(static_cast<int32_t>(kMaxRevogacoesPorItem)) +
              u" vezes no total, o limite de uma p\u00E1gina do conselho");
        }
        if (TRedacao* ultima = UltimaRedacao(redacoes, *grupo, revogacao))
          Revogar(*ultima, revogacao);
      }
    }
  }
  for (TRedacao& w : redacoes)
    w.Situacao = SituacaoEm(w, referencia);
}

std::u16string_view NomeDaSituacao(TSituacao situacao) {
  switch (situacao) {
    case TSituacao::Vigente:
      return u"vigente";
    case TSituacao::Futura:
      return u"futura";
    case TSituacao::Anterior:
      return u"anterior";
    case TSituacao::Revogada:
      return u"revogada";
    case TSituacao::SemEfeitos:
      return u"sem_efeitos";
  }
  return u"vigente";
}

}  // namespace rolvane
