// What a reading of the table in force found on the page besides its wordings: the
// council's slips and the rows it could not take, for the report file and the warnings.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/text_ops.h"
#include "vigente/calendar_date.h"
#include "vigente/wording.h"

namespace rolvane {

// One finding, tied to a place of the page where there is one.
struct TAchado {
  Text Anexo;
  Text Item;
  Text CEST;
  Text Texto;   // the note, the row's cells, or the NCM entry
  Text Motivo;  // why, in a few words
};

// A (CEST, NCM) pair in force with more than one description.
struct TParDuplicado {
  Text CEST;
  Text NCM;
  TextList Descricoes;
};

struct TRelatorioLeitura {
  std::string SHA256;  // of the page's text as read, in UTF-8, as lower-case hex
  size_t Bytes = 0;
  TData Referencia;
  std::array<size_t, kSituacoes> PorSituacao{};
  std::vector<TAchado> NotasSemItem;
  std::vector<TAchado> AnterioresComoAtuais;
  std::vector<TAchado> NotasDeOutroItem;
  std::vector<TAchado> LinhasRepetidas;
  std::vector<TParDuplicado> ParesComTextosDiferentes;
  std::vector<TAchado> LinhasIgnoradas;
  std::vector<TAchado> NCMsComoEscritos;

  // Findings that make a warning (the NCM entries have their own lines).
  size_t Avisos() const {
    return NotasSemItem.size() + AnterioresComoAtuais.size() + NotasDeOutroItem.size() +
           LinhasRepetidas.size() + ParesComTextosDiferentes.size() + LinhasIgnoradas.size();
  }
};

}  // namespace rolvane
