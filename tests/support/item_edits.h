// The item list's one-at-a-time edits and its sort by any comparison. The program never
// makes them (its steps rebuild a list in one sweep and sort on packed keys); the tests and
// the plain forms do, with the list's storage growing as it would for each edit.
#pragma once

#include <cstdint>
#include <memory>

#include "core/items.h"

namespace rolvane {

// 0 <= index <= Count(), else EArgumentOutOfRangeException.
void Insert(TRolvaneItems& itens, int32_t index, std::unique_ptr<TRolvane> item);
// Destroys the item; 0 <= index < Count(), else EArgumentOutOfRangeException.
void Delete(TRolvaneItems& itens, int32_t index);
// SortItems over the list; a comparison that throws leaves the list as it was.
void Sort(TRolvaneItems& itens, TRolvaneItems::Comparison compare);

}  // namespace rolvane
