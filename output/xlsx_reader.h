// The first sheet of an xlsx workbook, as the texts of its cells: what libxlsxwriter,
// LibreOffice and Excel write. The parts are read with libxml2's streaming reader, without
// DTDs, entities or network.
#pragma once

#include <string>
#include <vector>

#include "output/zip_archive.h"

namespace rolvane::output {

struct TPlanilha {
  // UTF-8 cell texts, row by row; the rows and cells a sheet skips are there as empty ones,
  // so that each cell stands at its reference's place ("C5": linhas[4][2]). A row ends at
  // its last cell.
  std::vector<std::vector<std::string>> linhas;
};

// The first sheet in the workbook's order. Raises EFalhaError for an archive that is no
// workbook or a part that is not well-formed.
TPlanilha LerPrimeiraPlanilha(TArquivoZip& zip);
TPlanilha LerPrimeiraPlanilha(const std::string& path);

}  // namespace rolvane::output
