#include "rolvane.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "errors.h"

namespace rolvane {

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
  Insert(count_, std::move(item));
  return count_ - 1;
}

void TRolvaneItems::Insert(int32_t index, std::unique_ptr<TRolvane> item) {
  if (index < 0 || index > count_)
    throw EArgumentOutOfRangeException();
  EnsureCapacity(count_ + 1);
  auto at = slots_.begin() + index;
  std::move_backward(at, slots_.begin() + count_, slots_.begin() + count_ + 1);
  *at = std::move(item);
  ++count_;
}

void TRolvaneItems::Delete(int32_t index) {
  if (index < 0 || index >= count_)
    throw EArgumentOutOfRangeException();
  auto at = slots_.begin() + index;
  std::unique_ptr<TRolvane> removed = std::move(*at);
  std::move(at + 1, slots_.begin() + count_, at);
  --count_;
  slots_[static_cast<size_t>(count_)].reset();
}

std::vector<std::unique_ptr<TRolvane>> TRolvaneItems::TakeAll() {
  std::vector<std::unique_ptr<TRolvane>> items;
  items.reserve(static_cast<size_t>(count_));
  for (int32_t i = 0; i < count_; ++i)
    items.push_back(std::move(slots_[static_cast<size_t>(i)]));
  count_ = 0;
  return items;
}

void TRolvaneItems::PutAll(std::vector<std::unique_ptr<TRolvane>> items, int32_t capacity) {
  const int32_t wanted = std::max({capacity, Capacity(), static_cast<int32_t>(items.size())});
  slots_.resize(static_cast<size_t>(wanted));
  count_ = static_cast<int32_t>(items.size());
  std::move(items.begin(), items.end(), slots_.begin());
}

void TRolvaneItems::Sort(Comparison compare) {
  if (count_ < 2)
    return;
  // Sort borrowed pointers and hand ownership over only once the order is final, so a
  // comparison that throws leaves the list as it was.
  const auto n = static_cast<size_t>(count_);
  std::vector<TRolvane*> order(n);
  for (size_t i = 0; i < n; ++i)
    order[i] = slots_[i].get();
  SortItems(order.data(), count_, compare);
  for (size_t i = 0; i < n; ++i)
    (void)slots_[i].release();
  for (size_t i = 0; i < n; ++i)
    slots_[i].reset(order[i]);
}

namespace {

// Hoare partitioning around the middle item, scans stopping at items equal to the pivot:
// the order it leaves equal codes in is part of the result. The two ranges a partition
// leaves are disjoint, so recursing into the smaller one and looping on the larger one puts
// every item where plain left-first recursion would, with the depth bounded by log2(n).
int QuickSort(TRolvane** a, int32_t L, int32_t R, TRolvaneItems::Comparison compare, int depth) {
  int deepest = depth;
  while (R - L > 0) {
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
    if (J - L < R - I) {
      if (L < J)
        deepest = std::max(deepest, QuickSort(a, L, J, compare, depth + 1));
      L = I;
    } else {
      if (I < R)
        deepest = std::max(deepest, QuickSort(a, I, R, compare, depth + 1));
      R = J;
    }
  }
  return deepest;
}

}  // namespace

int SortItems(TRolvane** items, int32_t count, TRolvaneItems::Comparison compare) {
  if (count < 2)
    return 0;
  return QuickSort(items, 0, count - 1, compare, 1);
}

}  // namespace rolvane
