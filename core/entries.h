// The entries the command line's outputs write, whoever read them. The default reading hands
// its item list (TEntradasDoLeitor, no copy); another reading builds a TListaEntradas, whose
// entries may carry a segment (the annex a code belongs to). Every output then takes the
// segment when ComSegmento(): a fourth csv field, a SEGMENTO column (sql, SQLite, xlsx), a
// "segmento" member (jsonl). The answer to a code lookup carries the code each entry answers
// when ComConsulta(): a first field, column or member named "consulta".
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/items.h"
#include "core/text_ops.h"

namespace rolvane {

// One entry as the outputs read it; the views stay valid while its list lives.
struct TEntradaRef {
  TextView CEST;
  TextView NCM;
  TextView Descricao;
  TextView Segmento;       // empty when the list has none
  TextView Consulta = {};  // the code looked up, empty when the list has none
};

// An ordered list of entries, read in order from 0 to Count() - 1.
class TEntradas {
 public:
  virtual ~TEntradas() = default;
  virtual size_t Count() const = 0;
  virtual TEntradaRef At(size_t index) const = 0;
  virtual bool ComSegmento() const = 0;
  virtual bool ComConsulta() const { return false; }
  // The reader's item list when the entries are its items, else null: the window's JSON
  // document prints the list's storage, and its own forms are written from it at full speed.
  virtual const TRolvaneItems* Itens() const { return nullptr; }
};

// The reader's items as entries, without a segment.
class TEntradasDoLeitor : public TEntradas {
 public:
  explicit TEntradasDoLeitor(const TRolvaneItems& itens) : itens_(itens) {}
  size_t Count() const override { return static_cast<size_t>(itens_.Count()); }
  TEntradaRef At(size_t index) const override {
    const TRolvane& item = itens_[static_cast<int32_t>(index)];
    return {item.CEST(), item.NCM(), item.Descricao(), {}};
  }
  bool ComSegmento() const override { return false; }
  const TRolvaneItems* Itens() const override { return &itens_; }

 private:
  const TRolvaneItems& itens_;
};

// An entry that owns its texts.
struct TEntrada {
  Text CEST;
  Text NCM;
  Text Descricao;
  Text Segmento;
  Text Consulta = {};
};

// An entry whose CEST, description and segment are texts its list holds once for all the
// entries that share them.
struct TEntradaIndexada {
  uint32_t CEST = 0;
  uint32_t Descricao = 0;
  uint32_t Segmento = 0;
  Text NCM;
};

// Entries built by the caller, in the order they are to be written.
class TListaEntradas : public TEntradas {
 public:
  TListaEntradas(std::vector<TEntrada> entradas, bool comSegmento, bool comConsulta = false)
      : entradas_(std::move(entradas)), comSegmento_(comSegmento), comConsulta_(comConsulta) {}
  // Entries whose texts but the NCM are indexes into `textos`, each held once however many
  // entries share it (a description over many codes, an annex's long title).
  TListaEntradas(std::vector<TEntradaIndexada> entradas, std::vector<Text> textos, bool comSegmento)
      : indexadas_(std::move(entradas)),
        textos_(std::move(textos)),
        indexada_(true),
        comSegmento_(comSegmento) {}
  size_t Count() const override { return indexada_ ? indexadas_.size() : entradas_.size(); }
  TEntradaRef At(size_t index) const override {
    if (indexada_) {
      const TEntradaIndexada& e = indexadas_[index];
      return {textos_[e.CEST], e.NCM, textos_[e.Descricao],
              comSegmento_ ? TextView(textos_[e.Segmento]) : TextView()};
    }
    const TEntrada& e = entradas_[index];
    return {e.CEST, e.NCM, e.Descricao, e.Segmento, e.Consulta};
  }
  bool ComSegmento() const override { return comSegmento_; }
  bool ComConsulta() const override { return comConsulta_; }

 private:
  std::vector<TEntrada> entradas_;
  std::vector<TEntradaIndexada> indexadas_;
  std::vector<Text> textos_;
  bool indexada_ = false;
  bool comSegmento_;
  bool comConsulta_ = false;
};

}  // namespace rolvane
