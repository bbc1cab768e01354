/*
 * Sorts an array of item pointers in place by recursing into the left part and looping on the
 * right, and reports how deep the recursion went. SortByCEST applies it to a whole list: it takes
 * the items out, sorts raw pointers and gives ownership back in the new order. Where equal items
 * end up depends on the exact sequence of scans and swaps.
 */
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "reading/leitura_cest.h"
#include "tests/reference/reference.h"

namespace rolvane::reference {
namespace {

// The algorithm's eight steps as they are numbered, with their jumps back.
void QuickSort(TRolvane** a, int32_t L, int32_t R, TRolvaneItems::Comparison compare, int depth,
               int& deepest) {
  deepest = std::max(deepest, depth);
  int32_t I = 0;
  int32_t J = 0;
  const TRolvane* P = nullptr;
  // 1.
  if (R - L <= 0)
    return;
step2:
  I = L;
  J = R;
  // P keeps the item's address, not its slot, so it still names the same pivot after a swap moves
  // that item.
  P = a[L + (R - L) / 2];
step3:
  // Both scans stop on equality, so equal items are swapped too: two equal items come out
  // reversed.
  while (compare(*a[I], *P) < 0)
    I = I + 1;
  // 4.
  while (compare(*a[J], *P) > 0)
    J = J - 1;
  // 5.
  if (I <= J) {
    if (I != J)
      std::swap(a[I], a[J]);
    I = I + 1;
    J = J - 1;
  }
  // 6.
  if (I <= J)
    goto step3;
  // 7.
  if (L < J)
    QuickSort(a, L, J, compare, depth + 1, deepest);
  // 8.
  L = I;
  if (I < R)
    goto step2;
}

}  // namespace

// Depth counts from 1, so two items give 1 and shorter lists give 0.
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
