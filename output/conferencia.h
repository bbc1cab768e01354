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
