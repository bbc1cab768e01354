// The rows a database sink sent, and the rows it read back from the table inside the same
// transaction, compared field by field before the commit: whatever a column's type, a
// driver or the database's character set made of a text (a lost leading zero, padding,
// truncation, double-encoded accents, rows that never arrived) shows as a difference.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/entries.h"
#include "core/history_entries.h"
#include "core/text_ops.h"

namespace rolvane::output {

// Rows of `campos` UTF-8 fields each, in one buffer.
class TLinhasUtf8 {
 public:
  explicit TLinhasUtf8(size_t campos) : campos_(campos) {}
  // One row of texts, as they are sent.
  void Adicionar(const std::vector<TextView>& valores);
  // The next field of the row being read, as the database gave its bytes.
  void Campo(std::string_view bytes);
  size_t Linhas() const { return campos_ == 0 ? 0 : fins_.size() / campos_; }
  size_t Campos() const { return campos_; }
  std::string_view At(size_t linha, size_t campo) const;

 private:
  size_t campos_;
  std::string bytes_;
  std::vector<size_t> fins_;  // where each field ends in bytes_
};

// "CEST 01.001.00, NCM 0311.19": the entry a row stands for (the history's third and fourth
// fields, else the first two).
std::string EntradaDaLinha(const TLinhasUtf8& linhas, size_t i);

// The rows a database load sends: the entries' fields (CEST, NCM, CONTEUDO and, with
// segments, SEGMENTO) or the history's, the codes without dots with `digitos`.
class TValoresDaCarga {
 public:
  TValoresDaCarga(const TEntradas& entradas, bool digitos);
  TValoresDaCarga(const THistorico& linhas, bool digitos);
  const std::vector<std::string>& Campos() const { return campos_; }
  size_t Longa() const { return entradas_ != nullptr ? 2 : 4; }  // the description's field
  size_t Linhas() const;
  // Row `i`'s texts, valid until the next call.
  void Da(size_t i, std::vector<TextView>& valores);

 private:
  const TEntradas* entradas_ = nullptr;
  const THistorico* historico_ = nullptr;
  bool digitos_;
  std::vector<std::string> campos_;
  Text cest_;
  Text ncm_;
};

// A column as the target describes it, for the message: its name and, when known, its type.
struct TColunaConferida {
  std::string nome;
  std::string tipo;  // "bigint", "varchar(12)"; empty when unknown
};

// Compares the rows read back with those sent, in any order. Empty when they are the same
// rows; else what differs, naming the first entry sent that did not come back as sent (its
// first two fields, CEST and NCM) and what the database made of it.
std::optional<std::string> DiferencaNaReleitura(const TLinhasUtf8& enviadas,
                                                const TLinhasUtf8& lidas,
                                                const std::vector<TColunaConferida>& colunas);

}  // namespace rolvane::output
