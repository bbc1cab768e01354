// What changed between the entries a load replaces and the new ones. Entries are the same
// when their CEST, NCM and description are, whatever their order; an entry whose CEST and NCM
// stay with another description is one changed description.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/entries.h"
#include "core/text_ops.h"

namespace rolvane::output {

// An entry as it is stored: its codes as the load wrote them (--digits applied).
struct TEntradaGravada {
  Text CEST;
  Text NCM;
  Text Descricao;
};

enum class TTipoMudanca { Nova, Removida, Alterada };

struct TMudanca {
  TTipoMudanca tipo;
  Text CEST;
  Text NCM;
  Text Descricao;          // the new one; for a removed entry, the one it had
  Text DescricaoAnterior;  // only for Alterada
};

struct TComparacao {
  std::vector<TMudanca> mudancas;  // by CEST, then NCM
  size_t novas = 0;
  size_t removidas = 0;
  size_t alteradas = 0;
  size_t antes = 0;   // entries replaced
  size_t depois = 0;  // entries written
  bool SemMudanca() const { return mudancas.empty(); }
};

TComparacao Comparar(std::vector<TEntradaGravada> anteriores, std::vector<TEntradaGravada> novas);

// The new entries as a load stores them; `semNulos` deletes ",null" from each text as the
// window's JSON document does, so that they compare with what that document holds.
std::vector<TEntradaGravada> ComoGravadas(const TEntradas& entradas, bool digitos,
                                          bool semNulos = false);

// "CEST: 12 entradas novas, 3 removidas, 1 descrição alterada (de 2 506 para 2 515)"
std::string LinhaDeResumo(const TComparacao& comparacao);

// The changes as JSON Lines, one object per change in UTF-8, each line ended by LF:
// {"mudanca":"nova"|"removida"|"alterada","cest":…,"ncm":…,"descricao":…} with
// "descricao_anterior" after it for a changed description.
std::string MudancasEmJsonLinhas(const TComparacao& comparacao);

}  // namespace rolvane::output
