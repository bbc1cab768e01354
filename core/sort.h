// Items to their order: the quicksort of the item list, on the pointers of its items.
#pragma once

#include <cstdint>

#include "core/items.h"

namespace rolvane {

// The quicksort of TRolvaneItems::Sort on a plain array of item pointers, exposed so that
// tests and benchmarks can follow it. Returns the deepest recursion it reached.
int SortItems(TRolvane** items, int32_t count, TRolvaneItems::Comparison compare);
// SortItems with the ordinal comparison of the CEST texts, each comparison giving the same
// sign, so the same order and depth; most comparisons read only packed keys in one array.
// With `threads` above one, ranges that partitions leave are sorted on up to that many
// threads at once: each range's order is its own, so the order is the same.
int SortItemsByCEST(TRolvane** items, int32_t count, unsigned threads = 1);

}  // namespace rolvane
