// A wording (redação) of an annex item: one data row of the page, with what its notes say
// about it and its status on the reference date.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text_ops.h"
#include "vigente/calendar_date.h"
#include "vigente/note_parser.h"

namespace rolvane {

enum class TSituacao {
  Vigente,     // in force on the reference date
  Futura,      // starts after it
  Anterior,    // ended before it, replaced by another wording
  Revogada,    // ended before it by the item's revocation
  SemEfeitos,  // never took effect
};
inline constexpr size_t kSituacoes = 5;

// "vigente", "futura", "anterior", "revogada", "sem_efeitos".
std::u16string_view NomeDaSituacao(TSituacao situacao);

struct TRedacao {
  size_t Anexo = 0;  // index into the reading's annexes
  std::optional<TChaveItem> Item;
  Text ItemTexto;  // as normalised ("42.0"), or the cell as written when it is no number
  Text CEST;
  TextList NCMs;  // one per paragraph or line of the NCM cell, as written
  Text Descricao;
  bool Verde = false;     // printed in the council's colour of a prior wording
  bool Anterior = false;  // a prior wording: green, or under a note that ends one
  bool SemEfeitos = false;
  std::optional<TData> Inicio;
  std::optional<TData> Fim;
  // The item's revocation ended it (on the day before Revogacao, when that is known).
  bool FimPorRevogacao = false;
  std::optional<TData> Revogacao;
  Text Ato;
  TSituacao Situacao = TSituacao::Vigente;
};

// A revocation of items of one annex, from the date its note gives (none: the page marks
// the item revoked without saying since when).
struct TRevogacao {
  size_t Anexo = 0;
  TFaixaItens Itens;
  std::optional<TData> Data;
  Text Ato;
};

struct TAnexo {
  Text Numero;  // "II"; empty before the first heading
  Text Titulo;  // "ANEXO II - AUTOPEÇAS", the segment when Anexo I names none
  // Repeats other annexes' codes for another purpose (Anexo XXVII, goods made at a
  // non-relevant industrial scale): never part of the table in force.
  bool AParte = false;
};

}  // namespace rolvane
