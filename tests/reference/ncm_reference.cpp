/*
 * Rewrites the NCM texts of items and splits items holding several codes into one item per code.
 * In these texts "|" separates codes and "+" joins the two ends of a range. TratarCapitulos turns
 * chapter wording into those marks and leaves the splitting to Desmembrar, which expands a range
 * through ExpandirFaixa first. Both list passes move the items into a ListaEditada, walk it from
 * the last item to the first, and must call Devolver on success and on failure alike.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/bounds.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "tests/reference/reference.h"
#include "tests/support/text_positions.h"

namespace rolvane::reference {
namespace {

Text RangeMessage(const Text& de, const Text& ate, int64_t codigos) {
  return Utf8ToText("A faixa de NCM " + TextToUtf8(de) + " a " + TextToUtf8(ate) + " dá " +
                    std::to_string(codigos) + " códigos; o limite é " +
                    std::to_string(kMaxCodigosPorFaixa));
}

std::unique_ptr<TRolvane> Copia(const TRolvane& origem, Text ncm) {
  return NovoItem(Text(origem.CEST()), std::move(ncm), Text(origem.Descricao()));
}

// The list as its one-at-a-time edits see it: the items in a vector, each edit moving the
// tail as the list would, and the storage the list's growth rule gives each one. Given back
// to the list with Devolver, after the pass or when a step of it fails.
class ListaEditada {
 public:
  // Capacity() is read before TakeAll takes the items out; the order of the fields below decides
  // this, not the order written here.
  explicit ListaEditada(TRolvaneItems& itens)
      : itens_(itens), capacidade_(itens.Capacity()), todos_(itens.TakeAll()) {}

  int32_t Count() const { return static_cast<int32_t>(todos_.size()); }
  // The reference outlives later insertions, since the vector moves pointers and not items; Delete
  // of that item ends it.
  TRolvane& operator[](int32_t i) { return *todos_[static_cast<size_t>(i)]; }
  void Add(std::unique_ptr<TRolvane> item) { Insert(Count(), std::move(item)); }
  void Insert(int32_t i, std::unique_ptr<TRolvane> item) {
    // Grown for one item at a time, from the count before the insertion, so the final capacity
    // depends on the number of edits.
    capacidade_ = TRolvaneItems::GrownCapacity(capacidade_, Count() + 1);
    todos_.insert(todos_.begin() + i, std::move(item));
  }
  void Delete(int32_t i) { todos_.erase(todos_.begin() + i); }
  void Devolver() { itens_.PutAll(std::move(todos_), capacidade_); }

 private:
  TRolvaneItems& itens_;
  int32_t capacidade_;
  std::vector<std::unique_ptr<TRolvane>> todos_;
};

// Needs only Add, so it serves the real list and ListaEditada. The copies go to the end and the
// item itself stays; removing it is the caller's business.
template <class Lista>
void Desmembrar(Lista& itens, TRolvane& item) {
  if (rolvane::FindFrom(u"+", item.NCM(), 1) > 0)
    ExpandirFaixa(item);
  for (const Text& parte : rolvane::SplitText(item.NCM(), u"|"))
    itens.Add(Copia(item, TrimText(parte)));
}

}  // namespace

void ExpandirFaixa(TRolvane& item) {
  const int32_t p = rolvane::FindFrom(u"+", item.NCM(), 1);
  const int32_t length = static_cast<int32_t>(item.NCM().size());
  // One character at each position from `from` on in the direction `step`: blanks are
  // passed, digits gathered, anything else stops the walk at its position.
  auto walk = [&](int32_t from, int32_t step, Text& numero) {
    // Positions are 1-based, so 0 is free to mean that the walk met the end of the text.
    for (int32_t pos = from; 1 <= pos && pos <= length; pos += step) {
      const Text c = TrimText(rolvane::CopyRange(item.NCM(), pos, 1));
      if (!c.empty() && !IsAllDigits(c))
        return pos;
      // Walking left meets the last digit first, so digits are put in front.
      numero = step < 0 ? c + numero : numero + c;
    }
    return 0;
  };
  Text esquerda, direita;
  const int32_t paradaEsquerda = walk(p - 1, -1, esquerda);
  const int32_t paradaDireita = walk(p + 1, 1, direita);
  const int32_t de = paradaEsquerda > 0 ? paradaEsquerda : 1;
  const int32_t ate = paradaDireita > 0 ? paradaDireita : length;
  // The stopping characters go with the range: "84|85+87" stops at position 3 on the left and runs
  // to the end on the right, leaving "84"; the loop below makes it "84|85|86|87". The item has
  // already lost its range if a parse or the limit throws.
  item.SetNCM(rolvane::DeleteRange(item.NCM(), de, ate - de + 1));
  const int32_t a = rolvane::ParseInteger(esquerda);
  const int32_t b = rolvane::ParseInteger(direita);
  // Counted in 64 bits because the distance between two int32 ends can overflow. Reversed ends
  // pass here and add no codes.
  if (b >= a && int64_t{b} - a + 1 > kMaxCodigosPorFaixa) {
    throw EFaixaNCMError(RangeMessage(esquerda, direita, int64_t{b} - a + 1));
  }
  Text ncm(item.NCM());
  // A 64-bit counter can step past an end of INT32_MAX and stop.
  for (int64_t v = a; v <= b; ++v) {
    if (!ncm.empty())
      ncm += u"|";
    ncm += FormatInteger(static_cast<int32_t>(v));
  }
  item.SetNCM(std::move(ncm));
}

void DesmembrarNCM(TRolvaneItems& itens, TRolvane& item) {
  Desmembrar(itens, item);
}

void TratarCapitulos(TRolvaneItems& lista) {
  ListaEditada itens(lista);
  try {
    // Backwards, so copies appended at the end are not visited and a deletion shifts only items
    // already done.
    for (int32_t i = itens.Count() - 1; i >= 0; --i) {
      TRolvane& item = itens[i];
      if (rolvane::CopyRange(AsciiLower(item.NCM()), 1, 3) != u"cap")
        continue;
      item.SetNCM(AsciiLower(RemoveAccents(item.NCM())));
      // The plural goes first, or its "s" would remain. Both words go before "e" and "a" are
      // replaced, since "capitulo" itself contains an "a". "Capítulos 84 a 87" becomes "84 + 87".
      item.SetNCM(TrimText(rolvane::ReplaceAll(item.NCM(), u"capitulos", u"")));
      item.SetNCM(TrimText(rolvane::ReplaceAll(item.NCM(), u"capitulo", u"")));
      item.SetNCM(TrimText(rolvane::ReplaceAll(item.NCM(), u",", u"|")));
      item.SetNCM(TrimText(rolvane::ReplaceAll(item.NCM(), u"e", u"|")));
      item.SetNCM(TrimText(rolvane::ReplaceAll(item.NCM(), u"a", u"+")));
      if (rolvane::FindFrom(u"|", item.NCM(), 1) > 0 ||
          rolvane::FindFrom(u"+", item.NCM(), 1) > 0) {
        Desmembrar(itens, item);
        // Only now, as Desmembrar still reads the item; its copies went to the end, so i still
        // names it.
        itens.Delete(i);
      }
    }
  } catch (...) {
    itens.Devolver();
    throw;
  }
  itens.Devolver();
}

void SepararPorEspaco(TRolvaneItems& lista) {
  ListaEditada itens(lista);
  try {
    for (int32_t i = itens.Count() - 1; i >= 0; --i) {
      TRolvane& item = itens[i];
      if (rolvane::FindFrom(u" ", item.NCM(), 1) == 0 || TrimText(item.NCM()).empty())
        continue;
      const TextList partes = rolvane::SplitText(rolvane::ReplaceAll(item.NCM(), u" ", u"|"), u"|");
      item.SetNCM(partes[0]);
      // Each part goes directly behind the item, so later parts come before earlier ones: "A B C"
      // ends as A, C, B.
      for (size_t j = 1; j < partes.size(); ++j)
        itens.Insert(i + 1, Copia(item, partes[j]));
    }
  } catch (...) {
    itens.Devolver();
    throw;
  }
  itens.Devolver();
}

}  // namespace rolvane::reference
