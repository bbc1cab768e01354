// What a document gives the check: its invoices (or the one catalogue), each with its key,
// its date and its items; or, for a file that is none, why.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conferencia/conferencia.h"
#include "vigente/calendar_date.h"

namespace rolvane::conferencia {

struct TDocumento {
  std::string chave;  // 44 digits; empty for a catalogue
  TData data;
  std::vector<TItemLido> itens;
};

struct TDocumentosLidos {
  std::vector<TDocumento> documentos;
  // Not empty when the file is no document that can be read; the documents are then none.
  std::string motivo;
  // Said on the error stream, not in the report ("lido como Windows-1252").
  std::string aviso;
  bool catalogo = false;
};

}  // namespace rolvane::conferencia
