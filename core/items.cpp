/*
 * Creates items from owned or shared texts and keeps them in a list whose slot vector's size is
 * its capacity, with count_ marking how many slots at the front are filled. Add fills the next
 * slot, growing the storage when needed. A rebuilding pass empties the list with TakeAll and
 * refills it with PutAll, while a sort works on raw pointers and only then rearranges ownership.
 */
#include "core/items.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/errors.h"
#include "core/sort.h"

namespace rolvane {

std::unique_ptr<TRolvane> NovoItem(Text cest, Text ncm, Text descricao) {
  auto item = std::make_unique<TRolvane>();
  item->SetCEST(std::move(cest));
  item->SetNCM(std::move(ncm));
  item->SetDescricao(std::move(descricao));
  return item;
}

std::unique_ptr<TRolvane> NovoItemDeVistas(TextView cest, TextView ncm, TextView descricao) {
  auto item = std::make_unique<TRolvane>();
  item->SetVistas(cest, ncm, descricao);
  return item;
}

TRolvane::TRolvane(const TRolvane& other) {
  *this = other;
}

TRolvane& TRolvane::operator=(const TRolvane& other) {
  if (this != &other) {
    SetCEST(other.CEST());
    SetNCM(other.NCM());
    SetDescricao(other.Descricao());
  }
  return *this;
}

std::unique_ptr<TRolvane> TRolvaneItems::NovoItemComo(const TRolvane& origem, TextView ncm,
                                                      bool ncmNaArena) {
  // An own text dies with origem, so it is copied into the arena; a view is passed on uncopied.
  const TextView cest = origem.CESTProprio() ? textos_.Guardar(origem.CEST()) : origem.CEST();
  const TextView descricao =
      origem.DescricaoProprio() ? textos_.Guardar(origem.Descricao()) : origem.Descricao();
  return NovoItemDeVistas(cest, ncmNaArena ? ncm : textos_.Guardar(ncm), descricao);
}

TRolvane& TRolvaneItems::operator[](int32_t index) const {
  if (index < 0 || index >= count_)
    throw EArgumentOutOfRangeException();
  return *slots_[static_cast<size_t>(index)];
}

int32_t TRolvaneItems::GrownCapacity(int32_t capacity, int32_t needed) {
  if (needed <= capacity)
    return capacity;
  if (capacity == 0)
    return needed;
  // Doubling runs in 64 bits so that it cannot overflow before the cap: 5 slots needing 11 go to
  // 10, then 20.
  int64_t grown = capacity;
  while (grown < needed)
    grown *= 2;
  return static_cast<int32_t>(std::min<int64_t>(grown, std::numeric_limits<int32_t>::max()));
}

void TRolvaneItems::EnsureCapacity(int32_t needed) {
  const int32_t grown = GrownCapacity(Capacity(), needed);
  if (grown != Capacity())
    slots_.resize(static_cast<size_t>(grown));
}

int32_t TRolvaneItems::Add(std::unique_ptr<TRolvane> item) {
  EnsureCapacity(count_ + 1);
  slots_[static_cast<size_t>(count_)] = std::move(item);
  return count_++;
}

std::vector<std::unique_ptr<TRolvane>> TRolvaneItems::TakeAll() {
  std::vector<std::unique_ptr<TRolvane>> items;
  items.reserve(static_cast<size_t>(count_));
  for (int32_t i = 0; i < count_; ++i)
    items.push_back(std::move(slots_[static_cast<size_t>(i)]));
  // The moved-from slots are null, so resetting the count alone empties the list and keeps its
  // capacity.
  count_ = 0;
  return items;
}

// Expects a list already emptied by TakeAll. With 10 slots, 3 items and a capacity of 0, the
// storage stays at 10.
void TRolvaneItems::PutAll(std::vector<std::unique_ptr<TRolvane>> items, int32_t capacity) {
  const int32_t wanted = std::max({capacity, Capacity(), static_cast<int32_t>(items.size())});
  slots_.resize(static_cast<size_t>(wanted));
  count_ = static_cast<int32_t>(items.size());
  std::move(items.begin(), items.end(), slots_.begin());
}

// The sort orders borrowed pointers and hands ownership over only once the order is final.
void TRolvaneItems::SortByCEST(unsigned threads) {
  std::vector<TRolvane*> order = Borrowed();
  SortItemsByCEST(order.data(), count_, threads);
  Reorder(order);
}

std::vector<TRolvane*> TRolvaneItems::Borrowed() const {
  std::vector<TRolvane*> order(static_cast<size_t>(count_));
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = slots_[i].get();
  return order;
}

void TRolvaneItems::Reorder(const std::vector<TRolvane*>& order) {
  const size_t n = order.size();
  // Every slot lets go before one is refilled: a reset over a pointer still held would delete an
  // item that order places elsewhere. An order that repeats an item would free it twice and leak
  // another.
  for (size_t i = 0; i < n; ++i)
    (void)slots_[i].release();
  for (size_t i = 0; i < n; ++i)
    slots_[i].reset(order[i]);
}

}  // namespace rolvane
