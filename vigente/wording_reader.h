// The walk's rows and paragraphs turned into the page's annexes, wordings, revocations and
// segments: each data row is one wording of an item, dated by the notes around it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "vigente/html_tables.h"
#include "vigente/note_parser.h"
#include "vigente/reading_report.h"
#include "vigente/segments.h"
#include "vigente/wording.h"

namespace rolvane {

struct TPaginaLida {
  std::vector<TAnexo> Anexos;
  std::vector<TRedacao> Redacoes;  // in page order
  std::vector<TRevogacao> Revogacoes;
  TSegmentos Segmentos;
  // Notes of no kind the reading knows that name an item (--strict fails on them).
  std::vector<TAchado> NotasIlegiveis;
};

class TLeitorRedacoes : public TOuvinteTabelas {
 public:
  TLeitorRedacoes(TPaginaLida& pagina, TRelatorioLeitura& relatorio);

  void Tabela() override;
  bool Linha(const TLinhaHTML& linha) override;
  void Paragrafo(TextView texto, bool nota) override;
  // The page ended: notes still waiting for a row matched none.
  void Terminar();

 private:
  struct TLinhaAnterior {
    TextList Celulas;
    bool Verde = false;
  };
  using TGrupo = std::shared_ptr<const std::vector<TNota>>;
  // A row's notes that name items: each row of an item they name, down the page, takes the
  // oldest such group it has not taken yet, so that a note above one item's wording still
  // dates the wording of the other items it names, in the layout where each item's notes
  // stand above each of its wordings as in the one where they stand above all of them.
  struct TGrupoAberto {
    TGrupo Notas;
    bool Encerra = false;
    std::unordered_set<int64_t> TomadoPor;  // the items' keys, as ChaveDoItem gives them
  };

  size_t AnexoAtual();
  TAchado Achado(const Text& item, const Text& cest, const Text& texto, const Text& motivo);
  void DescartarPendentes(const Text& motivo);
  void Nota(TNota nota);
  bool Cabecalho(const std::vector<TextList>& celulas);
  bool Marcador(std::optional<TChaveItem> item, const Text& itemTexto);
  void Redacao(TRedacao w, std::vector<TNota> notasDaCelula);
  void Aplicar(TRedacao& w, const TNota& nota);
  void ConferirRevogacoes();

  TPaginaLida& pagina_;
  TRelatorioLeitura& relatorio_;
  bool aguardandoNome_ = false;
  std::optional<std::pair<size_t, size_t>> tabelaDeSegmentos_;  // name and code columns
  std::vector<TNota> pendentes_;                                // notes since the last data row
  // The wording notes of the last row, which rows of the items they name, or more rows of
  // its own item, still take.
  TGrupo grupo_;
  bool grupoEncerra_ = false;         // a note of the group ends a wording
  std::deque<TGrupoAberto> abertos_;  // the last few, oldest first
  Text ultimoItem_;
  bool ultimoVerde_ = false;
  std::optional<TLinhaAnterior> ultimaLinha_;
  std::vector<TNota> notasDeRevogacao_;
  std::vector<size_t> anexoDasRevogacoes_;
  // Items each annex marks revoked ("REVOGADO" rows), for the revocations that match.
  std::vector<std::pair<size_t, TChaveItem>> marcadores_;
};

}  // namespace rolvane
