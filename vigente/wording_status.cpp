#include "vigente/wording_status.h"

#include <algorithm>
#include <map>
#include <utility>

namespace rolvane {
namespace {

using Grupo = std::vector<size_t>;  // one item's wordings, in page order (newest first)

// A wording without an end ends the day before the wording that replaces it: the next to
// start after it, or, when its own start is unknown, the first to start among those the
// page prints above it.
void CompletarFins(std::vector<TRedacao>& r, const Grupo& grupo) {
  for (size_t a = 0; a < grupo.size(); ++a) {
    TRedacao& w = r[grupo[a]];
    if (w.SemEfeitos || w.Fim)
      continue;
    std::optional<TData> sucessora;
    for (size_t b = 0; b < grupo.size(); ++b) {
      const TRedacao& outra = r[grupo[b]];
      if (b == a || outra.SemEfeitos || !outra.Inicio)
        continue;
      const bool depois = w.Inicio ? *outra.Inicio > *w.Inicio : b < a;
      if (depois && (!sucessora || *outra.Inicio < *sucessora))
        sucessora = outra.Inicio;
    }
    if (sucessora)
      w.Fim = DiaAnterior(*sucessora);
  }
}

// The item's last wording: the one still without an end, or else the one ending last.
TRedacao* UltimaRedacao(std::vector<TRedacao>& r, const Grupo& grupo) {
  TRedacao* ultima = nullptr;
  for (const size_t i : grupo) {
    TRedacao& w = r[i];
    if (w.SemEfeitos)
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
  for (size_t i = 0; i < redacoes.size(); ++i)
    grupos[{redacoes[i].Anexo, redacoes[i].ItemTexto}].push_back(i);
  for (const auto& [chave, grupo] : grupos) {
    CompletarFins(redacoes, grupo);
    const TRedacao& primeira = redacoes[grupo.front()];
    if (!primeira.Item)
      continue;
    for (const TRevogacao& revogacao : revogacoes) {
      if (revogacao.Anexo != chave.first || !revogacao.Itens.Contem(*primeira.Item))
        continue;
      if (TRedacao* ultima = UltimaRedacao(redacoes, grupo))
        Revogar(*ultima, revogacao);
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
