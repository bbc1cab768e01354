// Product catalogues: a header row whose columns are found by name (código or cProd,
// descrição or xProd, NCM, CEST; any case, with or without accents), then one product per
// row. CSV with ; , or tab, in UTF-8 (a byte order mark or not) or else Windows-1252; or
// the rows of a workbook's first sheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conferencia/documento.h"

namespace rolvane::conferencia {

// The columns of a catalogue, from its header row.
class TColunasCatalogo {
 public:
  // False, with `motivo`, when the row has no NCM column.
  bool Cabecalho(const std::vector<std::string>& campos, std::string& motivo);
  // The product of a data row; `linha` is its number in the file or sheet.
  TItemLido Item(const std::vector<std::string>& campos, size_t linha) const;

 private:
  static constexpr size_t kNenhuma = static_cast<size_t>(-1);
  size_t codigo_ = kNenhuma;
  size_t descricao_ = kNenhuma;
  size_t ncm_ = kNenhuma;
  size_t cest_ = kNenhuma;
};

// A CSV catalogue's bytes, its products judged on `data`.
TDocumentosLidos LerCatalogoCSV(std::string_view bytes, TData data);

// A sheet's rows (UTF-8 cells), the first with a cell being the header.
TDocumentosLidos LerCatalogoLinhas(const std::vector<std::vector<std::string>>& linhas, TData data);

}  // namespace rolvane::conferencia
