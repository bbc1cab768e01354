// Cutting table rows out of a chunk and turning their cells into items.
#include <array>
#include <utility>

#include "leitura_cest.h"

namespace rolvane {
namespace {

constexpr char16_t kMarcaParagrafo = u'\u00AE';  // "®"

struct Substituicao {
  TextView de;
  TextView para;
};

// In this order: the colspan cell tag must go before `">` becomes "®", and the paragraph
// tag's opening before its end does.
constexpr std::array<Substituicao, 14> kLimpezaLinha = {{
    {u"<tr>", u""},
    {u"</tr>", u""},
    {u"</p>", u""},
    {u"<td>", u""},
    {u"<p class=\"", u""},
    {u"<td colspan=\"2\">", u""},
    {u"\">", u"\u00AE"},
    {u"</td>", u"|"},
    {u"<br> ", u"%"},
    {u"<br>", u"%"},
    {u"<span>", u""},
    {u"</span>", u""},
    {u"TabelaSubtitulo", u""},
    {u"Tabelajustificado", u""},
}};

Text Cell(const TextList& cells, size_t index) {
  return index < cells.size() ? cells[index] : Text();
}

// The text of a cell's first paragraph: what stands after its first "®".
Text FirstParagraph(const Text& cell) {
  const size_t mark = cell.find(kMarcaParagrafo);
  if (mark == Text::npos) return Text();
  const size_t end = cell.find(kMarcaParagrafo, mark + 1);
  return cell.substr(mark + 1, end == Text::npos ? Text::npos : end - mark - 1);
}

}  // namespace

void TLeituraCEST::ExtrairLinhas(TextView chunk) {
  constexpr TextView kInicio = u"<tr>";
  constexpr TextView kFim = u"</tr>";
  size_t o = 0;
  for (;;) {
    const size_t s = FindText(chunk, kInicio, o);
    if (s == TextView::npos) break;
    const size_t e = FindText(chunk, kFim, s);
    // An unclosed row ends the chunk's scan and adds nothing.
    if (e == TextView::npos) break;
    Text row(chunk.substr(s, e - s + kFim.size()));
    o = e;
    for (const Substituicao& r : kLimpezaLinha) row = ReplaceAll(row, r.de, r.para);
    Linhas().push_back(std::move(row));
  }
}

void TLeituraCEST::ProcessarLinhas() {
  const size_t n = Linhas().size();
  for (size_t i = 1; i < n; ++i) ProcessarLinha(SplitText(Linhas()[i], u"|"));
}

void TLeituraCEST::ProcessarLinha(const TextList& cells) {
  Text t = Cell(cells, 2);
  if (FindFrom(u"\u00AE", t, 2) > 0) {
    t = ReplaceAll(CopyRange(t, 2, static_cast<int32_t>(t.size())), u"\u00AE", u"%");
  }
  t = ReplaceAll(t, u"\u00AE", u"");
  const TextList parts = SplitText(t, u"%");
  if (parts.empty()) return;
  // Cells 1 and 3 are read for every part; a row that lacks them gives empty texts.
  const Text descricao = FirstParagraph(Cell(cells, 3));
  const Text cest = FirstParagraph(Cell(cells, 1));
  for (const Text& p : parts) AdicionarItem(cest, TrimText(p), descricao);
}

void TLeituraCEST::AdicionarItem(Text cest, Text ncm, Text descricao) {
  if (AsciiUpper(cest) == u"CEST") return;
  auto item = std::make_unique<TRolvane>();
  item->SetCEST(std::move(cest));
  item->SetNCM(std::move(ncm));
  item->SetDescricao(std::move(descricao));
  Itens().Add(std::move(item));
}

}  // namespace rolvane
