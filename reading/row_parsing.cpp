#include "reading/row_parsing.h"

#include <memory>
#include <utility>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/scan.h"

namespace rolvane {
namespace {

constexpr char16_t kMarcaParagrafo = u'\u00AE';  // "®"

// The text of a cell's first paragraph: the part after its first "®" up to the next "®"
// or the cell's end. A cell without "®" has none and gives the empty text.
TextView FirstParagraph(TextView cell) {
  const size_t mark = FindUnit(cell.data(), cell.size(), kMarcaParagrafo);
  if (mark == cell.size())
    return TextView();
  const TextView rest = cell.substr(mark + 1);
  return rest.substr(0, FindUnit(rest.data(), rest.size(), kMarcaParagrafo));
}

// TrimText as a view of the text it trims.
TextView Trimmed(TextView text) {
  size_t from = 0;
  size_t to = text.size();
  while (from < to && IsBlank(text[from]))
    ++from;
  while (to > from && IsBlank(text[to - 1]))
    --to;
  return text.substr(from, to - from);
}

bool IsHeaderCEST(TextView cest) {
  // Whether the code is "CEST" in any case, without building an upper-case copy.
  return EqualsAsciiLower(cest, TextView(u"cest"));
}

}  // namespace

void TProcessadorDeLinhas::ProcessarLinhas(const TextList& linhas) {
  for (size_t i = 1; i < linhas.size(); ++i)
    ProcessarLinha(SplitText(linhas[i], u"|"));
}

void TProcessadorDeLinhas::ProcessarTextoDaLinha(TextView linha) {
  // Cells 1 to 3 as views of the row text: the parts SplitText at "|" gives, uncopied.
  TextView cells[4];
  size_t count = 0;
  size_t start = 0;
  while (count < 4) {
    const size_t bar = linha.find(u'|', start);
    if (bar == TextView::npos) {
      if (!linha.empty())
        cells[count++] = linha.substr(start);
      break;
    }
    cells[count++] = linha.substr(start, bar - start);
    start = bar + 1;
  }
  AdicionarItensDaLinha(cells[1], cells[2], cells[3]);
}

void TProcessadorDeLinhas::ProcessarLinha(const TextList& cells) {
  auto cell = [&](size_t index) {
    return index < cells.size() ? TextView(cells[index]) : TextView();
  };
  AdicionarItensDaLinha(cell(1), cell(2), cell(3));
}

// Cells that the row lacks are passed as empty texts: such a row gives no item when it
// lacks the NCM cell, and items with an empty CEST or description otherwise.
void TProcessadorDeLinhas::AdicionarItensDaLinha(TextView celulaCEST, TextView celulaNCM,
                                                 TextView celulaDescricao) {
  // The NCM cell opens with the "®" of its first paragraph. When a further "®" follows, each
  // later paragraph starts a new NCM text as a line break does; otherwise the one leading
  // "®" is all there is to drop.
  TextView t = celulaNCM;
  const bool variosParagrafos = t.size() > 1 && t.find(kMarcaParagrafo, 1) != TextView::npos;
  if (variosParagrafos || (!t.empty() && t[0] == kMarcaParagrafo))
    t.remove_prefix(1);
  if (t.empty())
    return;
  const TextView cest = FirstParagraph(celulaCEST);
  const TextView descricao = FirstParagraph(celulaDescricao);
  size_t partes = 1;
  for (char16_t c : t)
    partes += (c == u'%' || (variosParagrafos && c == kMarcaParagrafo)) ? 1 : 0;
  if (!FOrcamento.Cobrar(partes, cest.size() + descricao.size(), t.size())) {
    Text message = u"As linhas do CEST ";
    message += cest;
    message += u" passam de ";
    message += FormatInteger(static_cast<int32_t>(FOrcamento.LimiteMiB()));
    message += u" MiB de itens, o limite de uma p\u00E1gina";
    throw ELimiteDeItensError(std::move(message));
  }
  // The header test looks at the CEST alone, so it holds for every NCM text of the row.
  if (IsHeaderCEST(cest))
    return;
  // The row's texts go into the list's arena once; its items are views of them.
  TArenaDeTextos& arena = FItens.Textos();
  const TextView cestGuardado = arena.Guardar(cest);
  const TextView descricaoGuardada = arena.Guardar(descricao);
  const TextView ncms = arena.Guardar(t);
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    if (i == ncms.size() || ncms[i] == u'%' || (variosParagrafos && ncms[i] == kMarcaParagrafo)) {
      FItens.Add(NovoItemDeVistas(cestGuardado, Trimmed(ncms.substr(start, i - start)),
                                  descricaoGuardada));
      if (i == ncms.size())
        break;
      start = i + 1;
    }
  }
}

}  // namespace rolvane
