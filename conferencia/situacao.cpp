/*
 * Judges one item through a chain of early returns, so the first problem found sets the status and
 * later ones go unreported. The order is the NCM's form, a missing CEST, the CEST's form, its
 * state on the date, its coverage of the NCM, then indEscala. Index lookups take the NCM without
 * dots and the CEST's digits, and one candidate list serves the suggestions of several branches.
 */
#include "conferencia/situacao.h"

#include <algorithm>

namespace rolvane::conferencia {
namespace {

// True for an empty text too, so the caller tests the length as well.
bool SoDigitos(std::string_view texto) {
  return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "01.001.00, 21.001.00 (parte)".
std::string Lista(const std::vector<TCandidato>& candidatos) {
  std::string texto;
  for (const TCandidato& c : candidatos) {
    texto += texto.empty() ? "" : ", ";
    texto += c.cest;
    if (c.parcial)
      texto += " (parte)";
  }
  return texto;
}

bool AlgumParcial(const std::vector<TCandidato>& candidatos) {
  return std::any_of(candidatos.begin(), candidatos.end(),
                     [](const TCandidato& c) { return c.parcial; });
}

std::string Quantos(size_t n) {
  return n == 1 ? "1 CEST em vigor cobre" : std::to_string(n) + " CEST em vigor cobrem";
}

}  // namespace

TJulgamento Julgar(const TIndiceCobertura& indice, const TItemLido& item, TData data) {
  TJulgamento j;
  std::string ncm;
  // Only dots are dropped: "2203.00.00" becomes "22030000", while a space or hyphen stays and
  // fails the digit test below.
  for (const char c : item.ncm) {
    if (c != '.')
      ncm += c;
  }
  const bool semCest = item.cest.empty();
  if (ncm == "00" && semCest) {
    j.detalhe = "NCM 00: item que não é mercadoria";
    return j;
  }
  // "00" is not goods: no CEST covers it, so one given is judged as not covering it.
  if (ncm != "00" && (ncm.size() != 8 || !SoDigitos(ncm))) {
    j.situacao = TSituacaoItem::NcmInvalido;
    j.detalhe = "o NCM '" + item.ncm + "' não tem 8 dígitos";
    return j;
  }
  const std::vector<TCandidato> candidatos = indice.CandidatosDoNCM(ncm, data);
  if (semCest) {
    // With no candidate the missing CEST is right, and the item keeps the default Ok with no
    // detail.
    if (candidatos.empty())
      return j;
    j.situacao = TSituacaoItem::SemCest;
    j.sugeridos = Lista(candidatos);
    j.detalhe = "sem CEST, mas " + Quantos(candidatos.size()) +
                " o NCM: um CEST é o NCM e a descrição, confira se a mercadoria é a de algum";
    if (AlgumParcial(candidatos))
      j.detalhe += "; os marcados (parte) cobrem só parte do NCM";
    return j;
  }
  const std::string cest = DigitosDoCEST(item.cest);
  if (cest.empty()) {
    j.situacao = TSituacaoItem::CestInexistente;
    j.sugeridos = Lista(candidatos);
    j.detalhe = "o CEST '" + item.cest + "' não tem 7 dígitos";
    return j;
  }
  switch (indice.Estado(cest, data)) {
    case TEstadoCEST::Inexistente:
      j.situacao = TSituacaoItem::CestInexistente;
      j.sugeridos = Lista(candidatos);
      // Quotes the CEST as the item wrote it; the later messages take the table's form, which
      // needs a CEST the table knows.
      j.detalhe = "o CEST " + item.cest + " não aparece na tabela";
      return j;
    case TEstadoCEST::ForaDeVigor:
      j.situacao = TSituacaoItem::CestForaDeVigor;
      j.sugeridos = Lista(candidatos);
      j.detalhe = "o CEST " + indice.CESTDaTabela(cest) + " não está em vigor em " + DataISO(data) +
                  " (vigência: " + indice.Vigencias(cest) + ")";
      return j;
    case TEstadoCEST::EmVigor:
      break;
  }
  // Reached only with a CEST in force on `data`.
  const TCobertura cobre = indice.Cobre(cest, ncm, data);
  if (cobre == TCobertura::Nao) {
    j.situacao = TSituacaoItem::CestNaoCobreNcm;
    j.sugeridos = Lista(candidatos);
    j.detalhe = "o CEST " + indice.CESTDaTabela(cest) + " não cobre o NCM " + ncm;
    if (candidatos.empty())
      j.detalhe += ", e nenhum CEST em vigor o cobre";
    return j;
  }
  // Only an exact "N" is checked, and the annex comes first: a CEST outside it is reported even
  // when CNPJFab is also empty.
  if (item.indEscala == "N") {
    if (!indice.NoAnexoXXVII(cest, data)) {
      j.situacao = TSituacaoItem::EscalaNaoRelevante;
      j.detalhe = "indEscala N, mas o CEST " + indice.CESTDaTabela(cest) +
                  " não está no Anexo XXVII em " + DataISO(data);
      return j;
    }
    if (item.cnpjFab.empty()) {
      j.situacao = TSituacaoItem::EscalaNaoRelevante;
      j.detalhe = "indEscala N sem o CNPJFab do fabricante";
      return j;
    }
  }
  // Partial coverage changes only the detail; the status stays Ok.
  if (cobre == TCobertura::Parcial) {
    j.detalhe = "o CEST cobre só parte do NCM (parte): confira a descrição";
  }
  return j;
}

}  // namespace rolvane::conferencia
