// The table in force: the convention's page read with a real HTML parser. Every item that
// applies today, once, with clean texts: prior wordings, revoked items, notes and headers
// left out; each entry carries the annex (segment) its table stands in.
#pragma once

#include <utility>
#include <vector>

#include "core/text_ops.h"

namespace rolvane {

struct TEntradaVigente {
  Text CEST;
  Text NCM;
  Text Descricao;
  // The annex's number and name, "ANEXO I - AUTOPEÇAS"; empty before the first annex.
  Text Segmento;
};

class TLeituraVigente {
 public:
  TLeituraVigente();

  const Text& URL() const { return FURL; }
  void SetURL(Text value) { FURL = std::move(value); }
  // Strict: an NCM entry the expansion rules cannot read fails the reading instead of
  // being kept as written with a warning.
  bool Estrito() const { return FEstrito; }
  void SetEstrito(bool value) { FEstrito = value; }

  // A page without any row in force reads as an empty table instead of failing, for a
  // caller that guards the count itself.
  bool AceitaVazia() const { return FAceitaVazia; }
  void SetAceitaVazia(bool value) { FAceitaVazia = value; }

  // Downloads URL and reads it; raises what the download raises, and what LerTexto does.
  void Ler();
  // Reads a page's text (decoded, line breaks kept). Raises ETabelaVigenteError when the
  // page has no row in force (unless AceitaVazia), or in strict mode for an NCM entry the rules
  // cannot read, and ELimiteDeItensError when the rows would fill more memory than a real table
  // takes.
  void LerTexto(TextView pagina);

  // Sorted by CEST, then NCM, both ordinal; equal pairs in page order.
  const std::vector<TEntradaVigente>& Entradas() const { return FEntradas; }
  // Hands the entries out, leaving none.
  std::vector<TEntradaVigente> TomarEntradas() { return std::move(FEntradas); }
  // One line per NCM entry kept as written, in page order.
  const TextList& Avisos() const { return FAvisos; }

 private:
  Text FURL;
  bool FEstrito = false;
  bool FAceitaVazia = false;
  std::vector<TEntradaVigente> FEntradas;
  TextList FAvisos;
};

}  // namespace rolvane
