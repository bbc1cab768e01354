// The check of the CEST where it is used: one report line per item of an invoice or of a
// product catalogue, with its status against the table in force on the document's date.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace rolvane::conferencia {

enum class TSituacaoItem {
  Ok,
  SemCest,             // no CEST, but CESTs in force cover the NCM
  CestNaoCobreNcm,     // the CEST is in force, none of its NCM entries covers the item's
  CestForaDeVigor,     // the CEST is in the history, not in force on the date
  CestInexistente,     // the CEST never appears in the table
  EscalaNaoRelevante,  // indEscala N without Anexo XXVII or without the maker's CNPJ
  NcmInvalido,         // not 8 digits (nor "00")
  ArquivoInvalido,     // the file, or an archive's entry, could not be read as a document
};
inline constexpr size_t kSituacoesItem = 8;

// "ok", "sem_cest", ...: the names the report writes.
std::string_view NomeDaSituacao(TSituacaoItem situacao);

// An item as its document gives it, in UTF-8.
struct TItemLido {
  std::string item;  // nItem, or the catalogue's line number
  std::string codigo;
  std::string descricao;
  std::string ncm;
  std::string cest;
  std::string indEscala;
  std::string cnpjFab;
};

// One line of the report, with the fields of kCamposConferencia.
struct TLinhaConferencia {
  std::string arquivo;
  std::string chave;  // the invoice's 44 digits; empty for a catalogue
  std::string item;
  std::string data;  // ISO date the item is judged on
  std::string codigo;
  std::string descricao;
  std::string ncm;
  std::string cest;
  TSituacaoItem situacao = TSituacaoItem::Ok;
  std::string sugeridos;  // the CESTs in force that cover the NCM, comma-separated
  std::string detalhe;
};

inline constexpr std::array<std::string_view, 11> kCamposConferencia = {
    "arquivo", "chave", "item",     "data",           "codigo", "descricao",
    "ncm",     "cest",  "situacao", "cest_sugeridos", "detalhe"};

// The fields of a line in kCamposConferencia's order.
std::array<std::string_view, 11> CamposDe(const TLinhaConferencia& linha);

}  // namespace rolvane::conferencia
