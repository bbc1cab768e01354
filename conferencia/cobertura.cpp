/*
 * Indexes the wordings of the table by CEST and by NCM prefix, and answers for a given date which
 * CESTs an NCM may take, whether a CEST is in force and whether it covers an NCM. The constructor
 * fills redacoes_ and the two maps, which hold positions in it; the queries only read them. CEST
 * arguments are looked up as seven bare digits, the form DigitosDoCEST gives. Wordings marked
 * anexoXXVII are kept apart: coverage, state and candidates pass over them, and NoAnexoXXVII looks
 * at nothing else.
 */
#include "conferencia/cobertura.h"

#include <algorithm>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/ncm_digits.h"
#include "vigente/cell_text.h"
#include "vigente/ncm_text_expansion.h"
#include "vigente/wording_status.h"

namespace rolvane::conferencia {
namespace {

constexpr TextView kParte = u"(parte)";
constexpr size_t kDigitosNCM = 8;

// The entries one code of a wording makes: itself when it is digits; the codes of what is
// left when "(parte)" is cut out of it, marked partial; none for any other text.
void EntradasDoCodigo(const Text& codigo, TExpansaoNCM& expansao, std::vector<std::string>& digitos,
                      std::vector<bool>& parciais) {
  // `digitos` and `parciais` grow together, so position k in both describes the same entry.
  if (auto d = DigitosDaEntrada(codigo)) {
    digitos.push_back(std::move(*d));
    parciais.push_back(false);
    return;
  }
  const Text dobrado = TextoDobrado(codigo);
  const size_t at = dobrado.find(kParte);
  if (at == Text::npos)
    return;
  // The position found in the folded text is used to cut the original, so the folding has to keep
  // positions unchanged. "2202 (Parte)" leaves "2202", which then goes through the expansion.
  Text resto = codigo.substr(0, at) + codigo.substr(at + kParte.size());
  resto = TrimText(resto);
  try {
    // The same rules as the table's own expansion: chapters, ranges, lists.
    for (const Text& parte : expansao.Expandir(resto)) {
      if (auto d = DigitosDaEntrada(TrimText(parte))) {
        digitos.push_back(std::move(*d));
        parciais.push_back(true);
      }
    }
  } catch (const Exception&) {
    // Not readable even so: it covers nothing, as the table's warning said.
  }
}

// Describes a wording's period by the dates it has. With a start but no end, a wording that was
// revoked or is marked as earlier is said to be already closed, so that "desde" alone does not
// read as still running.
std::string Span(const TRedacao& w) {
  if (w.SemEfeitos)
    return "sem efeitos";
  const std::string inicio = w.Inicio ? DataISO(*w.Inicio) : std::string();
  const std::string fim = w.Fim ? DataISO(*w.Fim) : std::string();
  if (!inicio.empty() && !fim.empty())
    return "de " + inicio + " a " + fim;
  if (!inicio.empty())
    return w.FimPorRevogacao || w.Anterior ? "desde " + inicio + ", já encerrada"
                                           : "desde " + inicio;
  if (!fim.empty())
    return "até " + fim;
  if (w.FimPorRevogacao)
    return "revogada";
  return w.Anterior ? "redação anterior, sem datas" : "sem datas";
}

}  // namespace

// Runs the same routine as the index, so the answer agrees with what the index marks as partial.
// One partial code is enough.
bool EntradaLidaComoParcial(const Text& entrada) {
  TExpansaoNCM expansao;
  std::vector<std::string> digitos;
  std::vector<bool> parciais;
  EntradasDoCodigo(entrada, expansao, digitos, parciais);
  return std::find(parciais.begin(), parciais.end(), true) != parciais.end();
}

std::string DigitosDoCEST(std::string_view cest) {
  std::string d;
  for (const char c : cest) {
    if (c == '.')
      continue;
    // Any character but a digit or a point refuses the whole code, and so does an eighth digit.
    // "01.001.00" gives "0100100"; six digits give an empty string.
    if (c < '0' || c > '9' || d.size() == 7)
      return {};
    d += c;
  }
  return d.size() == 7 ? d : std::string();
}

TIndiceCobertura::TIndiceCobertura(const TLeituraVigente& leitura) {
  const auto& redacoes = leitura.Redacoes();
  const auto& codigos = leitura.Codigos();
  const auto& anexos = leitura.Anexos();
  TExpansaoNCM expansao;
  redacoes_.reserve(redacoes.size());
  for (size_t i = 0; i < redacoes.size(); ++i) {
    const TRedacao& w = redacoes[i];
    const std::string cest = TextToUtf8(w.CEST);
    const std::string chave = DigitosDoCEST(cest);
    // Without a seven-digit key the wording could not be looked up, so it is left out. Positions
    // in redacoes_ can therefore differ from i.
    if (chave.empty())
      continue;
    TRedacaoIndice r;
    r.redacao = w;
    // The codes come from `codigos` below, so the copy goes without its NCM list and description.
    r.redacao.NCMs.clear();
    r.redacao.Descricao.clear();
    r.cest = cest;
    r.anexoXXVII = w.Anexo < anexos.size() && anexos[w.Anexo].AParte;
    std::vector<std::string> digitos;
    std::vector<bool> parciais;
    if (i < codigos.size()) {
      for (const Text& codigo : codigos[i])
        EntradasDoCodigo(codigo, expansao, digitos, parciais);
    }
    // Taken before the push_back at the end, this is the position the wording will have; both maps
    // store it.
    const size_t indice = redacoes_.size();
    for (size_t k = 0; k < digitos.size(); ++k) {
      r.entradas.push_back({digitos[k], parciais[k]});
      // Entries of anexoXXVII wordings stay out of the prefix map, so CandidatosDoNCM never meets
      // them.
      if (!r.anexoXXVII)
        porPrefixo_[digitos[k]].push_back({indice, parciais[k]});
    }
    porCEST_[chave].push_back(indice);
    redacoes_.push_back(std::move(r));
  }
}

bool TIndiceCobertura::EmVigor(const TRedacaoIndice& r, TData data) const {
  return SituacaoEm(r.redacao, data) == TSituacao::Vigente;
}

std::vector<TCandidato> TIndiceCobertura::CandidatosDoNCM(std::string_view ncm, TData data) const {
  std::vector<TCandidato> candidatos;
  // Goes from the longest prefix to the shortest, so the closest matches come first: 22021000 is
  // tried with 8 digits, then 7, down to "2". An empty NCM starts at 0 and skips the loop, which
  // also keeps the unsigned counter from wrapping.
  for (size_t n = std::min(ncm.size(), kDigitosNCM); n >= 1; --n) {
    const auto it = porPrefixo_.find(std::string(ncm.substr(0, n)));
    if (it == porPrefixo_.end())
      continue;
    std::vector<TCandidato> desteNivel;
    for (const TRefEntrada& ref : it->second) {
      const TRedacaoIndice& r = redacoes_[ref.redacao];
      if (!EmVigor(r, data))
        continue;
      const auto ja = std::find_if(candidatos.begin(), candidatos.end(),
                                   [&](const TCandidato& c) { return c.cest == r.cest; });
      if (ja != candidatos.end()) {
        // A CEST keeps the place of its longest match but loses the partial mark if any matching
        // entry is whole. With "2202" partial and "22" whole, it stays at the four-digit level as
        // not partial.
        ja->parcial = ja->parcial && ref.parcial;
        continue;
      }
      const auto aqui = std::find_if(desteNivel.begin(), desteNivel.end(),
                                     [&](const TCandidato& c) { return c.cest == r.cest; });
      if (aqui != desteNivel.end())
        aqui->parcial = aqui->parcial && ref.parcial;
      else
        desteNivel.push_back({r.cest, ref.parcial});
    }
    // Sorted within one prefix length only, so the order by closeness is kept.
    std::sort(desteNivel.begin(), desteNivel.end(),
              [](const TCandidato& a, const TCandidato& b) { return a.cest < b.cest; });
    candidatos.insert(candidatos.end(), desteNivel.begin(), desteNivel.end());
  }
  return candidatos;
}

// One wording in force settles the answer. A CEST found only in anexoXXVII wordings is reported as
// Inexistente, the same as an unknown one.
TEstadoCEST TIndiceCobertura::Estado(std::string_view cest, TData data) const {
  const auto it = porCEST_.find(std::string(cest));
  if (it == porCEST_.end())
    return TEstadoCEST::Inexistente;
  bool naTabela = false;
  for (const size_t i : it->second) {
    const TRedacaoIndice& r = redacoes_[i];
    if (r.anexoXXVII)
      continue;
    naTabela = true;
    if (EmVigor(r, data))
      return TEstadoCEST::EmVigor;
  }
  return naTabela ? TEstadoCEST::ForaDeVigor : TEstadoCEST::Inexistente;
}

TCobertura TIndiceCobertura::Cobre(std::string_view cest, std::string_view ncm, TData data) const {
  const auto it = porCEST_.find(std::string(cest));
  if (it == porCEST_.end())
    return TCobertura::Nao;
  TCobertura cobre = TCobertura::Nao;
  for (const size_t i : it->second) {
    const TRedacaoIndice& r = redacoes_[i];
    if (r.anexoXXVII || !EmVigor(r, data))
      continue;
    for (const TEntradaNCM& e : r.entradas) {
      // The entry must be a prefix of the NCM: "2202" covers 22021000, but an NCM given as "22" is
      // not covered by it.
      if (!ncm.starts_with(e.digitos))
        continue;
      if (!e.parcial)
        return TCobertura::Sim;
      // A partial match is only remembered, because a later entry or wording may still cover the
      // NCM whole.
      cobre = TCobertura::Parcial;
    }
  }
  return cobre;
}

bool TIndiceCobertura::NoAnexoXXVII(std::string_view cest, TData data) const {
  const auto it = porCEST_.find(std::string(cest));
  if (it == porCEST_.end())
    return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](size_t i) {
    return redacoes_[i].anexoXXVII && EmVigor(redacoes_[i], data);
  });
}

std::string TIndiceCobertura::Vigencias(std::string_view cest) const {
  const auto it = porCEST_.find(std::string(cest));
  if (it == porCEST_.end())
    return {};
  std::vector<std::string> spans;
  for (const size_t i : it->second) {
    if (redacoes_[i].anexoXXVII)
      continue;
    std::string s = Span(redacoes_[i].redacao);
    // Wordings with the same period are named once; the distinct ones follow in table order,
    // joined by "; ".
    if (std::find(spans.begin(), spans.end(), s) == spans.end())
      spans.push_back(std::move(s));
  }
  std::string texto;
  for (const std::string& s : spans)
    texto += (texto.empty() ? "" : "; ") + s;
  return texto;
}

// Gives the CEST as the table writes it, taken from the first wording under that key, anexoXXVII
// ones included; an unknown CEST comes back as it was given.
std::string TIndiceCobertura::CESTDaTabela(std::string_view cest) const {
  const auto it = porCEST_.find(std::string(cest));
  if (it == porCEST_.end() || it->second.empty())
    return std::string(cest);
  return redacoes_[it->second.front()].cest;
}

}  // namespace rolvane::conferencia
