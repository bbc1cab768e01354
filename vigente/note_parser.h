// The council's notes (remissões) read into what they say: the kind of change, the items
// they name, the dates of its effects and the act that made it. Notes are free text with
// the council's typos, so every part is optional and a note of any shape reads.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/text_ops.h"
#include "vigente/calendar_date.h"

namespace rolvane {

// An item number of an annex: "42" and "42.0" are {42, 0}; "1.1" is {1, 1}, never "11".
struct TChaveItem {
  int32_t Maior = 0;
  int32_t Menor = 0;
  auto operator<=>(const TChaveItem&) const = default;
};

// "42.0".
Text TextoDoItem(TChaveItem item);
// The item cell of a row, or an item number in a note: "2", "2.0", "14.1.", "item14".
std::optional<TChaveItem> LerChaveItem(TextView texto);

// One item or a range of them ("itens 5.2 a 5.5"), ends included.
struct TFaixaItens {
  TChaveItem De;
  TChaveItem Ate;
  bool Contem(TChaveItem item) const { return De <= item && item <= Ate; }
};

enum class TTipoNota {
  Desconhecida,
  // "Nova redação dada ao item …", "Acrescido(s) …", "Redação acrescida …", "… efeitos a
  // partir de D": the wording under it, from D.
  NovaRedacao,
  // "Redação original, efeitos até D", "Redação anterior dada … efeitos de D1 a D2": the
  // wording under it is a prior one.
  FimDeRedacao,
  // "Revogado(s) o(s) item(ns) …, efeitos a partir de D".
  Revogacao,
};

struct TNota {
  Text Texto;
  TTipoNota Tipo = TTipoNota::Desconhecida;
  // "sem efeitos" (also "sem feitos"): the wording, or the revocation, never took effect.
  bool SemEfeitos = false;
  std::vector<TFaixaItens> Itens;
  std::optional<TData> Inicio;
  std::optional<TData> Fim;
  // "Conv. ICMS 66/22", however the note wrote it; empty when it names none.
  Text Ato;

  bool NomeiaItens() const { return !Itens.empty(); }
  // In time logarithmic in the items named, so that a note naming thousands of them costs
  // each row under it little (Indexar builds the index; without it the search is linear).
  bool Nomeia(TChaveItem item) const;
  void Indexar();

 private:
  // Itens sorted by their first item, each one's Ate raised to the greatest so far.
  std::vector<TFaixaItens> indice_;

 public:
  // Its kind was recognised.
  bool Lida() const { return Tipo != TTipoNota::Desconhecida || SemEfeitos; }
};

TNota LerNota(TextView texto);

// A paragraph of no note class that still is one: a recognised kind with a date, an item or
// "sem efeitos" (a heading or a header cell has none of them).
bool PareceNota(const TNota& nota);

}  // namespace rolvane
