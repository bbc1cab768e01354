// NF-e (model 55) and NFC-e (model 65) as their XML gives them: an nfeProc with its protocol,
// an NFe alone, or an enviNFe batch, in the portal's namespace. The parser loads no DTD,
// expands no entity and opens nothing: a document that declares a DTD is refused before it
// is parsed, nesting is bounded by libxml2's own limit, the size by the caller's read.
#pragma once

#include <string_view>

#include "conferencia/documento.h"

namespace rolvane::conferencia {

inline constexpr char kNamespaceNFe[] = "http://www.portalfiscal.inf.br/nfe";

// Call once, on the thread that starts the others, before any LerNFe.
void IniciarLeitorXML();

TDocumentosLidos LerNFe(std::string_view bytes);

// Frees the calling thread's parser context, which LerNFe keeps from one read to the next:
// a thread that called LerNFe calls it before it ends.
void LiberarLeitorXML();

}  // namespace rolvane::conferencia
