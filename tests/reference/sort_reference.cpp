#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "leitura_cest.h"
#include "reference.h"

namespace rolvane::reference {
namespace {

// The steps of the algorithm in their own order: step 1, then 2 to 8 with their jumps back.
void QuickSort(TRolvane** a, int32_t L, int32_t R, TRolvaneItems::Comparison compare, int depth,
               int& deepest) {
  deepest = std::max(deepest, depth);
  if (R - L <= 0)
    return;
  for (;;) {
    int32_t I = L;
    int32_t J = R;
    const TRolvane* P = a[L + (R - L) / 2];
    do {
      while (compare(*a[I], *P) < 0)
        ++I;
      while (compare(*a[J], *P) > 0)
        --J;
      if (I <= J) {
        if (I != J)
          std::swap(a[I], a[J]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J)
      QuickSort(a, L, J, compare, depth + 1, deepest);
    L = I;
    if (!(I < R))
      return;
  }
}

}  // namespace

int SortItems(TRolvane** items, int32_t count, TRolvaneItems::Comparison compare) {
  int deepest = 0;
  if (count >= 2)
    QuickSort(items, 0, count - 1, compare, 1, deepest);
  return deepest;
}

void SortByCEST(TRolvaneItems& itens) {
  std::vector<std::unique_ptr<TRolvane>> owned = itens.TakeAll();
  std::vector<TRolvane*> order;
  for (auto& item : owned)
    order.push_back(item.release());
  SortItems(order.data(), static_cast<int32_t>(order.size()), &TLeituraCEST::CompararCEST);
  for (size_t i = 0; i < order.size(); ++i)
    owned[i].reset(order[i]);
  itens.PutAll(std::move(owned), 0);
}

}  // namespace rolvane::reference
