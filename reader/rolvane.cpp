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
  Reorder(order);
}

void TRolvaneItems::SortByCEST() {
  if (count_ < 2)
    return;
  const auto n = static_cast<size_t>(count_);
  std::vector<TRolvane*> order(n);
  for (size_t i = 0; i < n; ++i)
    order[i] = slots_[i].get();
  SortItemsByCEST(order.data(), count_);
  Reorder(order);
}

void TRolvaneItems::Reorder(const std::vector<TRolvane*>& order) {
  const size_t n = order.size();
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
// `compare(x, y)` only needs the sign of the item comparison.
template <typename Entry, typename Compare>
int QuickSort(Entry* a, int32_t L, int32_t R, const Compare& compare, int depth) {
  int deepest = depth;
  while (R - L > 0) {
    int32_t I = L;
    int32_t J = R;
    // A copy of the pivot's entry: it stands for the same item wherever exchanges move it.
    const Entry P = a[L + (R - L) / 2];
    do {
      while (compare(a[I], P) < 0)
        ++I;
      while (compare(a[J], P) > 0)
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

// An item with the first code units of its CEST packed most significant first, padded with
// zeros, so that comparing the two words as numbers orders those prefixes as the texts do.
struct KeyedItem {
  uint64_t high;
  uint64_t low;
  uint32_t size;  // the CEST's length, capped; > width means the key holds only a prefix
  TRolvane* item;
};

// Gives the sign the ordinal comparison of the two CEST texts gives. Different keys differ
// at a unit both prefixes hold or where the shorter text's padding stands against a unit of
// the longer: that is where the texts themselves first differ, or the shorter is a prefix of
// the longer. Equal keys of two texts that fit whole mean one is the other padded with
// U+0000 units, so the lengths decide; otherwise only the texts can tell.
struct KeyedCompare {
  uint32_t width;
  int operator()(const KeyedItem& x, const KeyedItem& y) const {
    if (x.high != y.high)
      return x.high < y.high ? -1 : 1;
    if (x.low != y.low)
      return x.low < y.low ? -1 : 1;
    if (x.size <= width && y.size <= width)
      return x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
    return CompareOrdinal(x.item->CEST(), y.item->CEST());
  }
};

}  // namespace

int SortItems(TRolvane** items, int32_t count, TRolvaneItems::Comparison compare) {
  if (count < 2)
    return 0;
  return QuickSort(
      items, 0, count - 1,
      [compare](const TRolvane* x, const TRolvane* y) { return compare(*x, *y); }, 1);
}

int SortItemsByCEST(TRolvane** items, int32_t count) {
  if (count < 2)
    return 0;
  const auto n = static_cast<size_t>(count);
  // Codes are digits and dots: when every unit fits a byte, a key holds 16 units, else 8.
  bool bytes = true;
  for (size_t i = 0; i < n && bytes; ++i) {
    for (char16_t c : items[i]->CEST()) {
      if (c > 0xFF) {
        bytes = false;
        break;
      }
    }
  }
  const uint32_t bits = bytes ? 8 : 16;
  const uint32_t perWord = 64 / bits;
  const uint32_t width = 2 * perWord;
  std::vector<KeyedItem> keyed(n);
  for (size_t i = 0; i < n; ++i) {
    const Text& cest = items[i]->CEST();
    uint64_t words[2] = {0, 0};
    const size_t packed = std::min<size_t>(cest.size(), width);
    for (size_t k = 0; k < packed; ++k) {
      const uint32_t shift = 64 - bits * (static_cast<uint32_t>(k % perWord) + 1);
      words[k / perWord] |= static_cast<uint64_t>(cest[k]) << shift;
    }
    keyed[i] = {words[0], words[1], static_cast<uint32_t>(std::min<size_t>(cest.size(), width + 1)),
                items[i]};
  }
  const int depth = QuickSort(keyed.data(), 0, count - 1, KeyedCompare{width}, 1);
  for (size_t i = 0; i < n; ++i)
    items[i] = keyed[i].item;
  return depth;
}

}  // namespace rolvane
