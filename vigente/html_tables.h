// The tables of a page, read with libxml2's HTML parser as a stream of rows and paragraphs,
// without building the document's tree: the memory is that of one row at a time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/text_ops.h"

namespace rolvane {

struct TCelulaHTML {
  // One text per paragraph or line break, white space folded, empty ones left out.
  TextList Paragrafos;
};

struct TLinhaHTML {
  std::vector<TCelulaHTML> Celulas;  // the row's <td> and <th>, in order
  // Some element of the row carries a class ending in "verde" (a prior wording).
  bool Anterior = false;
  // Some element of the row carries a note class ("A8-1Remissao", "RemissoAnt").
  bool Nota = false;
};

// What the walk reports, in page order.
class TOuvinteTabelas {
 public:
  virtual ~TOuvinteTabelas() = default;
  // A table opens.
  virtual void Tabela() = 0;
  // A row of the innermost open table closed; true when it is a data row. The paragraphs
  // of a row that is not are reported next, through Paragrafo.
  virtual bool Linha(const TLinhaHTML& linha) = 0;
  // A paragraph outside the data rows: a heading, a note, a header cell. `nota` when it,
  // or the row it stands in, carries a note class.
  virtual void Paragrafo(TextView texto, bool nota) = 0;
};

// Mark-up nested deeper than this is no council page; the walk stops there with an error
// instead of letting the parser's stack grow with the input.
inline constexpr int kMaxProfundidadeHTML = 1000;

// A tag with more attributes than this is no council page's (theirs carry a few); libxml2
// 2.9 weighs each attribute of a tag against all the earlier ones, so a tag of thousands of
// them would cost the square of their number.
inline constexpr size_t kMaxAtributosPorMarca = 64;

// Raises ETabelaVigenteError, naming the tag's byte, when a start tag of `utf8` carries more
// than kMaxAtributosPorMarca attributes as libxml2's HTML parser reads them: tags are found
// as the parser finds them (not in comments, declarations, end tags, scripts or styles) and
// their attributes counted by its rules (names of at most 100 characters, values quoted or
// up to a blank, stray characters skipped up to a blank). One pass, no copy.
void ConferirAtributos(std::string_view utf8);

// Walks UTF-8 HTML (its own charset declaration ignored) and reports to `ouvinte`; what
// the ouvinte throws ends the walk and leaves it. Raises ETabelaVigenteError for a page the
// parser cannot take.
void PercorrerTabelas(std::string_view utf8, TOuvinteTabelas& ouvinte);

}  // namespace rolvane
