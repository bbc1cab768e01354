// Sorting the items by CEST.
//
// The order equal codes are left in is part of the result, so both sorts are the one
// quicksort: SortItems with any comparison, SortItemsByCEST on packed keys of the CEST
// texts, giving the order SortItems gives with TLeituraCEST::CompararCEST.
#include "core/sort.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/scan.h"

namespace rolvane {

namespace {

// Hoare partitioning around the middle item, scans stopping at items equal to the pivot:
// the order it leaves equal codes in is part of the result. The two ranges a partition
// leaves are disjoint, so recursing into the smaller one and looping on the larger one puts
// every item where plain left-first recursion would, with the depth bounded by log2(n).
// For the same reason the smaller range may be sorted on a thread of its own while this one
// goes on with the larger: `threads` is how many may still be started below this call.
// `compare(x, y)` only needs the sign of the item comparison.
template <typename Entry, typename Compare>
int QuickSort(Entry* a, int32_t L, int32_t R, const Compare& compare, int depth,
              unsigned threads = 0) {
  // Below this many entries a thread costs more than it saves.
  constexpr int32_t kMinParaThread = 1 << 14;
  int deepest = depth;
  std::vector<std::thread> started;
  std::vector<int> depths(threads, 0);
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
    const bool leftSmaller = J - L < R - I;
    const int32_t from = leftSmaller ? L : I;
    const int32_t to = leftSmaller ? J : R;
    if (from < to) {
      if (threads > 0 && to - from >= kMinParaThread) {
        // Half of what may still start goes with the smaller range.
        const unsigned below = (threads - 1) / 2;
        threads -= 1 + below;
        int& slot = depths[started.size()];
        try {
          started.emplace_back(
              [=, &compare, &slot] { slot = QuickSort(a, from, to, compare, depth + 1, below); });
        } catch (const std::system_error&) {
          // No thread to be had: this one sorts the range.
          deepest = std::max(deepest, QuickSort(a, from, to, compare, depth + 1, below));
        }
      } else {
        deepest = std::max(deepest, QuickSort(a, from, to, compare, depth + 1, 0));
      }
    }
    if (leftSmaller)
      L = I;
    else
      R = J;
  }
  for (size_t k = 0; k < started.size(); ++k) {
    started[k].join();
    deepest = std::max(deepest, depths[k]);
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

int SortItemsByCEST(TRolvane** items, int32_t count, unsigned threads) {
  if (count < 2)
    return 0;
  const auto n = static_cast<size_t>(count);
  // Codes are digits and dots: when every unit fits a byte, a key holds 16 units, else 8.
  // The keys are packed for bytes while the texts are read, and packed again for 16-bit
  // units only if some unit turned out not to fit, so real codes are read once. Every key is
  // written before it is read, so the array starts uninitialised.
  const auto keyed = std::make_unique_for_overwrite<KeyedItem[]>(n);
  auto pack = [&](uint32_t bits, size_t from, size_t to) {
    const uint32_t perWord = 64 / bits;
    const uint32_t width = 2 * perWord;
    char16_t widest = 0;
    for (size_t i = from; i < to; ++i) {
      // The items and their texts lie anywhere in memory: both are asked for ahead, so that
      // the waits for them overlap.
      constexpr size_t kAdiante = 8;
      if (i + 2 * kAdiante < to)
        Prefetch(items[i + 2 * kAdiante]);
      if (i + kAdiante < to)
        Prefetch(items[i + kAdiante]->CEST().data());
      const TextView cest = items[i]->CEST();
      uint64_t words[2] = {0, 0};
      const size_t packed = std::min<size_t>(cest.size(), width);
      for (size_t k = 0; k < packed; ++k) {
        const uint32_t shift = 64 - bits * (static_cast<uint32_t>(k % perWord) + 1);
        words[k / perWord] |= static_cast<uint64_t>(cest[k]) << shift;
      }
      for (const char16_t c : cest)
        widest = std::max(widest, c);
      keyed[i] = {words[0], words[1],
                  static_cast<uint32_t>(std::min<size_t>(cest.size(), width + 1)), items[i]};
    }
    return widest;
  };
  // Each key depends on its item alone: a large list is packed by ranges on threads, every
  // item waiting in memory for its CEST to be fetched.
  auto packAll = [&](uint32_t bits) {
    constexpr size_t kMinPorParte = size_t{1} << 15;
    const size_t parts = std::clamp<size_t>(n / kMinPorParte, 1, std::max(threads, 1u));
    std::vector<char16_t> widest(parts, 0);
    auto range = [&](size_t k) {
      widest[k] = pack(bits, n / parts * k, k + 1 == parts ? n : n / parts * (k + 1));
    };
    {
      std::vector<std::jthread> started;
      started.reserve(parts - 1);
      size_t k = 1;
      try {
        for (; k < parts; ++k)
          started.emplace_back(range, k);
      } catch (const std::system_error&) {
        // No thread to be had: this one packs the ranges left.
      }
      range(0);
      for (; k < parts; ++k)
        range(k);
    }
    return *std::max_element(widest.begin(), widest.end());
  };
  uint32_t bits = 8;
  if (packAll(bits) > 0xFF) {
    bits = 16;
    packAll(bits);
  }
  const uint32_t width = 2 * (64 / bits);
  const int depth =
      QuickSort(keyed.get(), 0, count - 1, KeyedCompare{width}, 1, threads > 1 ? threads - 1 : 0);
  for (size_t i = 0; i < n; ++i)
    items[i] = keyed[i].item;
  return depth;
}

}  // namespace rolvane
