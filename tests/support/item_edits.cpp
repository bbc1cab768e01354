/*
 * Edits a TRolvaneItems by taking all its items out, changing the vector and putting it back with
 * a chosen capacity. Insert and Delete check the index first, so a bad one throws before the list
 * is touched.
 */
#include "tests/support/item_edits.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/sort.h"

namespace rolvane {

void Insert(TRolvaneItems& itens, int32_t index, std::unique_ptr<TRolvane> item) {
  // index equal to Count() is allowed and appends.
  if (index < 0 || index > itens.Count())
    throw EArgumentOutOfRangeException();
  const int32_t capacity = TRolvaneItems::GrownCapacity(itens.Capacity(), itens.Count() + 1);
  std::vector<std::unique_ptr<TRolvane>> all = itens.TakeAll();
  all.insert(all.begin() + index, std::move(item));
  itens.PutAll(std::move(all), capacity);
}

void Delete(TRolvaneItems& itens, int32_t index) {
  if (index < 0 || index >= itens.Count())
    throw EArgumentOutOfRangeException();
  std::vector<std::unique_ptr<TRolvane>> all = itens.TakeAll();
  all.erase(all.begin() + index);
  itens.PutAll(std::move(all), itens.Capacity());
}

void Sort(TRolvaneItems& itens, TRolvaneItems::Comparison compare) {
  // The order is found on borrowed pointers; ownership moves only once it is final.
  std::vector<TRolvane*> order;
  order.reserve(static_cast<size_t>(itens.Count()));
  std::unordered_map<const TRolvane*, size_t> slot;
  for (int32_t i = 0; i < itens.Count(); ++i) {
    order.push_back(&itens[i]);
    // Remembers where each item's owner sits, because sorting rearranges only the borrowed
    // pointers.
    slot.emplace(order.back(), static_cast<size_t>(i));
  }
  SortItems(order.data(), itens.Count(), compare);
  std::vector<std::unique_ptr<TRolvane>> all = itens.TakeAll();
  std::vector<std::unique_ptr<TRolvane>> sorted;
  sorted.reserve(all.size());
  // Moves owners in sorted order: if the first sorted pointer came from slot 2, all[2] moves
  // first. Each slot is used once.
  for (TRolvane* item : order)
    sorted.push_back(std::move(all[slot.at(item)]));
  itens.PutAll(std::move(sorted), itens.Capacity());
}

}  // namespace rolvane
