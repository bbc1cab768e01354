/*
 * Learns which columns of the segment table hold code and name, keeps its rows in a map keyed by
 * code, and answers lookups from a CEST's prefix.
 */
#include "vigente/segments.h"

#include "core/ascii.h"
#include "vigente/cell_text.h"

namespace rolvane {
namespace {

bool DoisDigitos(TextView texto) {
  return texto.size() == 2 && IsAsciiDigit(texto[0]) && IsAsciiDigit(texto[1]);
}

}  // namespace

bool TSegmentos::EhCabecalho(const TextList& celulas, size_t& nome, size_t& codigo) {
  bool temNome = false;
  bool temCodigo = false;
  for (size_t i = 0; i < celulas.size(); ++i) {
    const Text t = TextoDobrado(celulas[i]);
    // Tested first because the code's heading also contains "segmento" and would otherwise pass
    // for the name's.
    if (t.find(u"codigo") != Text::npos && t.find(u"segmento") != Text::npos) {
      codigo = i;
      temCodigo = true;
    } else if (t.find(u"segmento") != Text::npos) {
      nome = i;
      temNome = true;
    }
  }
  return temNome && temCodigo;
}

bool TSegmentos::Adicionar(const TextList& celulas, size_t nome, size_t codigo) {
  if (nome >= celulas.size() || codigo >= celulas.size() || !DoisDigitos(celulas[codigo]) ||
      celulas[nome].empty())
    return false;
  // A code met again takes the later name.
  segmentos_.insert_or_assign(celulas[codigo], celulas[nome]);
  return true;
}

std::optional<TSegmento> TSegmentos::DoCEST(TextView cest) const {
  if (cest.size() < 2)
    return std::nullopt;
  // The prefix needs no digit check: keys are all two digits, so "ab" finds nothing.
  const auto it = segmentos_.find(Text(cest.substr(0, 2)));
  if (it == segmentos_.end())
    return std::nullopt;
  return TSegmento{it->first, it->second};
}

}  // namespace rolvane
