// Chapter references, ranges and space-separated lists of NCM codes become one item per code.
//
// Both passes are defined as one-at-a-time list edits (remove the source of a chapter
// group, insert each split piece right behind its item). Done that way every edit moves the
// tail of the list, so here each pass takes the items out once, builds the new order in one
// sweep and puts them back with the storage those edits would have grown to. The order,
// the texts and Capacity() come out the same, on success and when a range fails midway.
#include "reading/ncm_expansion.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/item_budget.h"

namespace rolvane {
namespace {

using ItemList = std::vector<std::unique_ptr<TRolvane>>;

// Only A to Z are lowered for the test, so "Cáp" or an accented first letter never match.
bool ComecaComCap(TextView ncm) {
  return ncm.size() >= 3 && LowerAscii(ncm[0]) == u'c' && LowerAscii(ncm[1]) == u'a' &&
         LowerAscii(ncm[2]) == u'p';
}

// "Capítulos 84, 85 e 87 a 89" -> "84| 85 | 87 + 89". The "e" and "a" inside words are
// replaced as well; a range made that way fails to parse later, as the table's readers
// have always seen it fail.
Text ReescreverCapitulo(TextView ncm) {
  Text t = AsciiLower(RemoveAccents(ncm));
  t = TrimText(ReplaceAll(t, u"capitulos", u""));
  t = TrimText(ReplaceAll(t, u"capitulo", u""));
  t = TrimText(ReplaceAll(t, u",", u"|"));
  t = TrimText(ReplaceAll(t, u"e", u"|"));
  t = TrimText(ReplaceAll(t, u"a", u"+"));
  return t;
}

bool TemListaOuFaixa(TextView ncm) {
  return ncm.find_first_of(u"|+") != TextView::npos;
}

// What the items a pass creates take in memory, checked before each group is made.
class Orcamento {
 public:
  void Cobrar(const TRolvane& origem, size_t itens, size_t caracteresNCM) {
    if (!orcamento_.Cobrar(itens, origem.CEST().size() + origem.Descricao().size(),
                           caracteresNCM)) {
      GrandeDemais(origem);
    }
  }

 private:
  [[noreturn]] void GrandeDemais(const TRolvane& origem) const {
    Text message = u"A expans\u00E3o dos NCM do CEST ";
    message += origem.CEST();
    message += u" passa de ";
    message += FormatInteger(static_cast<int32_t>(orcamento_.LimiteMiB()));
    message += u" MiB de itens, o limite de uma p\u00E1gina";
    throw EFaixaNCMError(std::move(message));
  }

  TOrcamentoItens orcamento_{kMaxBytesExpandidos};

 public:
  int64_t Usados() const { return orcamento_.Usados(); }
};

Text AsText(int64_t value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

[[noreturn]] void FaixaGrandeDemais(TextView de, TextView ate, int64_t codigos) {
  Text message = u"A faixa de NCM ";
  message += de;
  message += u" a ";
  message += ate;
  message += u" d\u00E1 ";
  message += AsText(codigos);
  message += u" c\u00F3digos; o limite \u00E9 ";
  message += AsText(kMaxCodigosPorFaixa);
  throw EFaixaNCMError(std::move(message));
}

// Walks from `position` by `step` (1 or -1) through the 1-based positions of `ncm`, skipping
// blanks, and gathers the digits met in walking order up to the first other character.
// Returns that character's position, or 0 when the walk ran off the text.
int64_t ScanDigits(TextView ncm, int64_t position, int64_t step, Text& digits) {
  const int64_t length = static_cast<int64_t>(ncm.size());
  for (; position >= 1 && position <= length; position += step) {
    const char16_t c = ncm[static_cast<size_t>(position - 1)];
    if (IsBlank(c))
      continue;
    if (!IsAsciiDigit(c))
      return position;
    digits += c;
  }
  return 0;
}

// Positions are 1-based like the text operations' and 64-bit wide, so texts of any length
// are scanned and cut in full.
void Expandir(TRolvane& item) {
  const TextView ncm = item.NCM();
  const int64_t length = static_cast<int64_t>(ncm.size());
  const size_t mais = ncm.find(u'+');
  const int64_t p = mais == TextView::npos ? 0 : static_cast<int64_t>(mais) + 1;

  Text esquerda;
  const int64_t paradaEsquerda = ScanDigits(ncm, p - 1, -1, esquerda);
  std::reverse(esquerda.begin(), esquerda.end());
  Text direita;
  const int64_t paradaDireita = ScanDigits(ncm, p + 1, 1, direita);

  // The stops go with the cut, and so does everything between them.
  const int64_t de = paradaEsquerda > 0 ? paradaEsquerda : 1;
  const int64_t ate = paradaDireita > 0 ? paradaDireita : length;
  Text resto(ncm);
  if (ate >= de)
    resto.erase(static_cast<size_t>(de - 1), static_cast<size_t>(ate - de + 1));
  item.SetNCM(std::move(resto));

  // A failure here leaves the item with its cut text.
  const int32_t a = ParseInteger(esquerda);
  const int32_t b = ParseInteger(direita);
  if (b < a)
    return;
  const int64_t codigos = static_cast<int64_t>(b) - a + 1;
  if (codigos > kMaxCodigosPorFaixa)
    FaixaGrandeDemais(esquerda, direita, codigos);

  Text texto(item.NCM());
  for (int64_t v = a; v <= b; ++v) {
    if (!texto.empty())
      texto += u'|';
    texto += AsText(v);
  }
  item.SetNCM(std::move(texto));
}

// Appends to `novos` one item per "|"-separated part of the item's NCM, its first range
// expanded first.
void Desmembrar(TRolvaneItems& lista, TRolvane& item, ItemList& novos, Orcamento& orcamento) {
  if (item.NCM().find(u'+') != TextView::npos)
    Expandir(item);
  const TextList partes = SplitText(item.NCM(), u"|");
  orcamento.Cobrar(item, partes.size(), item.NCM().size());
  for (const Text& parte : partes) {
    novos.push_back(lista.NovoItemComo(item, TrimText(parte)));
  }
}

int32_t AsCount(int64_t count) {
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

// The space test of the split: a space (not any blank) in a text that is not all blank.
bool SeparaPorEspaco(TextView ncm) {
  if (ncm.find(u' ') == TextView::npos)
    return false;
  return std::any_of(ncm.begin(), ncm.end(), [](char16_t c) { return !IsBlank(c); });
}

}  // namespace

void ExpandirFaixa(TRolvane& item) {
  Expandir(item);
}

void DesmembrarNCM(TRolvaneItems& destino, TRolvane& item) {
  ItemList novos;
  Orcamento orcamento;
  Desmembrar(destino, item, novos, orcamento);
  for (auto& novo : novos)
    destino.Add(std::move(novo));
}

namespace {

// TratarCapitulos over `itens`, visited from the last down: each source of a group is marked
// in `removido` and its group appended to `grupos`, in the order the pass appends them.
// `contagem` and `maiorContagem` follow the count that one-at-a-time edits pass through: up by
// each group, down by its source. A failure leaves the item being expanded with its cut text.
void Capitulos(TRolvaneItems& lista, ItemList& itens, std::vector<bool>& removido, ItemList& grupos,
               Orcamento& orcamento, int64_t& contagem, int64_t& maiorContagem) {
  for (size_t i = itens.size(); i-- > 0;) {
    TRolvane& item = *itens[i];
    if (!ComecaComCap(item.NCM()))
      continue;
    // The page's text, for the error: the rewriting replaces it, and may free it.
    const Text ncmDaPagina(item.NCM());
    item.SetNCM(ReescreverCapitulo(ncmDaPagina));
    if (!TemListaOuFaixa(item.NCM()))
      continue;
    const size_t antes = grupos.size();
    try {
      Desmembrar(lista, item, grupos, orcamento);
    } catch (Exception& e) {
      e.SetEntrada(item.CEST(), ncmDaPagina);
      throw;
    }
    const int64_t k = static_cast<int64_t>(grupos.size() - antes);
    maiorContagem = std::max(maiorContagem, contagem + k);
    contagem += k - 1;
    removido[i] = true;
  }
}

// SepararPorEspaco over itens[feitos...], each item and its pieces appended to `lista` in the
// pass's order; `feitos` says how far it came when it fails.
void Espacos(TRolvaneItems& destino, ItemList& itens, ItemList& lista, Orcamento& orcamento,
             size_t& feitos) {
  for (; feitos < itens.size(); ++feitos) {
    std::unique_ptr<TRolvane>& item = itens[feitos];
    if (!SeparaPorEspaco(item->NCM())) {
      lista.push_back(std::move(item));
      continue;
    }
    // Replacing each space by "|" and splitting at "|" is splitting at both; every single
    // space separates, so runs of spaces leave empty pieces.
    const TextView ncm = item->NCM();
    size_t partes = 1;
    for (const char16_t c : ncm)
      partes += (c == u' ' || c == u'|') ? 1 : 0;
    try {
      orcamento.Cobrar(*item, partes - 1, ncm.size());
    } catch (Exception& e) {
      e.SetEntrada(item->CEST(), ncm);
      throw;
    }
    // The pieces are views of the NCM: of the arena as they stand, or, for an NCM the item
    // owns, copied in.
    const bool naArena = !item->NCMProprio();
    const TextView texto = naArena ? ncm : destino.Textos().Guardar(ncm);
    const size_t primeira = texto.find_first_of(u" |");
    TRolvane& origem = *item;
    origem.SetNCMVista(texto.substr(0, primeira));
    lista.push_back(std::move(item));
    // Each piece was inserted right behind the item, so they stand in reverse order.
    size_t fim = texto.size();
    for (size_t at = texto.find_last_of(u" |");; at = texto.find_last_of(u" |", at - 1)) {
      lista.push_back(destino.NovoItemComo(origem, texto.substr(at + 1, fim - at - 1), true));
      if (at == primeira)
        break;
      fim = at;
    }
  }
}

}  // namespace

void TratarCapitulos(TRolvaneItems& destino) {
  const int32_t capacidadeInicial = destino.Capacity();
  ItemList itens = destino.TakeAll();
  const size_t n = itens.size();

  // Visited from the last index down; the groups are kept in the order they would have
  // been appended, and a source is dropped instead of being deleted where it stands.
  std::vector<bool> removido(n, false);
  ItemList grupos;
  Orcamento orcamento;
  int64_t contagem = static_cast<int64_t>(n);
  int64_t maiorContagem = contagem;

  auto devolver = [&] {
    ItemList lista;
    lista.reserve(n + grupos.size());
    for (size_t i = 0; i < n; ++i) {
      if (!removido[i])
        lista.push_back(std::move(itens[i]));
    }
    for (auto& novo : grupos)
      lista.push_back(std::move(novo));
    destino.PutAll(std::move(lista),
                   TRolvaneItems::GrownCapacity(capacidadeInicial, AsCount(maiorContagem)));
  };

  try {
    Capitulos(destino, itens, removido, grupos, orcamento, contagem, maiorContagem);
  } catch (...) {
    // The item being expanded stays with its cut text, the groups so far at the end.
    devolver();
    throw;
  }
  devolver();
}

void SepararPorEspaco(TRolvaneItems& destino) {
  const int32_t capacidadeInicial = destino.Capacity();
  ItemList itens = destino.TakeAll();
  ItemList lista;
  lista.reserve(itens.size());
  size_t feitos = 0;
  Orcamento orcamento;
  try {
    Espacos(destino, itens, lista, orcamento, feitos);
  } catch (...) {
    // Out of memory, or over the bound on new items (EFaixaNCMError): keep every item
    // rather than lose the ones not yet swept.
    for (; feitos < itens.size(); ++feitos) {
      if (itens[feitos])
        lista.push_back(std::move(itens[feitos]));
    }
    destino.PutAll(std::move(lista), capacidadeInicial);
    throw;
  }
  const int32_t contagem = AsCount(static_cast<int64_t>(lista.size()));
  destino.PutAll(std::move(lista), TRolvaneItems::GrownCapacity(capacidadeInicial, contagem));
}

bool DentroDosLimitesDasPassagens(int64_t usadosCapitulos, int64_t usadosEspacos) {
  return usadosCapitulos <= kMaxBytesExpandidos && usadosEspacos <= kMaxBytesExpandidos;
}

TPassesDaParte PassesDaParte(TRolvaneItems& parte) {
  TPassesDaParte r;
  ItemList itens = parte.TakeAll();
  std::vector<bool> removido(itens.size(), false);
  ItemList grupos;
  {
    Orcamento orcamento;
    Capitulos(parte, itens, removido, grupos, orcamento, r.saldo, r.pico);
    r.usadosCapitulos = orcamento.Usados();
  }
  ItemList mantidos;
  mantidos.reserve(itens.size());
  for (size_t i = 0; i < itens.size(); ++i) {
    if (!removido[i])
      mantidos.push_back(std::move(itens[i]));
  }
  Orcamento orcamento;
  size_t feitos = 0;
  r.mantidos.reserve(mantidos.size());
  Espacos(parte, mantidos, r.mantidos, orcamento, feitos);
  feitos = 0;
  Espacos(parte, grupos, r.grupos, orcamento, feitos);
  r.usadosEspacos = orcamento.Usados();
  return r;
}

}  // namespace rolvane
