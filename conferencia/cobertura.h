// Which CEST covers which NCM on which day, from the table's history read once: by CEST, its
// wordings with their NCM entries and dates; by NCM prefix, the wordings whose entries are
// it. An entry of 2, 4, 6 or 8 digits covers every code that begins with it; an entry
// marked "(parte)" covers only part of them, as a candidate.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vigente/calendar_date.h"
#include "vigente/leitura_vigente.h"
#include "vigente/wording.h"

namespace rolvane::conferencia {

// A CEST in force that covers an NCM, in the table's dotted form.
struct TCandidato {
  std::string cest;
  bool parcial = false;  // only by an entry marked "(parte)"
};

enum class TEstadoCEST { Inexistente, ForaDeVigor, EmVigor };
enum class TCobertura { Nao, Parcial, Sim };

class TIndiceCobertura {
 public:
  // From a reading of the page (its wordings, their codes and annexes); the reading may go.
  explicit TIndiceCobertura(const TLeituraVigente& leitura);

  // The CESTs in force on `data` whose entries cover `ncm` (8 digits), outside Anexo
  // XXVII: the most specific entry first, then by CEST, each CEST once.
  std::vector<TCandidato> CandidatosDoNCM(std::string_view ncm, TData data) const;
  // `cest` as 7 digits.
  TEstadoCEST Estado(std::string_view cest, TData data) const;
  // How the CEST's wordings in force on `data` cover `ncm`.
  TCobertura Cobre(std::string_view cest, std::string_view ncm, TData data) const;
  // Whether Anexo XXVII lists the CEST on `data`.
  bool NoAnexoXXVII(std::string_view cest, TData data) const;
  // The spans of the CEST's wordings, "de 2019-06-01 a 2023-05-31; sem efeitos".
  std::string Vigencias(std::string_view cest) const;
  // The CEST as the table writes it ("01.001.00"), from its 7 digits.
  std::string CESTDaTabela(std::string_view cest) const;

  size_t Redacoes() const { return redacoes_.size(); }

 private:
  struct TEntradaNCM {
    std::string digitos;
    bool parcial;
  };
  struct TRedacaoIndice {
    TRedacao redacao;  // its dates and flags, for SituacaoEm; its texts cleared
    std::string cest;  // dotted, UTF-8
    bool anexoXXVII;
    std::vector<TEntradaNCM> entradas;
  };
  struct TRefEntrada {
    size_t redacao;
    bool parcial;
  };

  bool EmVigor(const TRedacaoIndice& r, TData data) const;

  std::vector<TRedacaoIndice> redacoes_;
  std::unordered_map<std::string, std::vector<size_t>> porCEST_;  // 7 digits → wordings
  std::unordered_map<std::string, std::vector<TRefEntrada>> porPrefixo_;
};

// Whether the check reads an NCM entry the table keeps as written: one marked "(parte)" whose
// rest gives codes, each a partial candidate.
bool EntradaLidaComoParcial(const Text& entrada);

// The 7 digits of a CEST written with or without its dots ("01.001.00", "0100100"); empty
// when it is not that.
std::string DigitosDoCEST(std::string_view cest);

}  // namespace rolvane::conferencia
