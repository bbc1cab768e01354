// The item and the list: one CEST entry, and the owning list the reader fills.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text_ops.h"

namespace rolvane {

class TRolvane {
 public:
  const Text& CEST() const { return FCEST; }
  const Text& NCM() const { return FNCM; }
  const Text& Descricao() const { return FDescricao; }
  void SetCEST(Text value) { FCEST = std::move(value); }
  void SetNCM(Text value) { FNCM = std::move(value); }
  void SetDescricao(Text value) { FDescricao = std::move(value); }

 private:
  Text FCEST;
  Text FNCM;
  Text FDescricao;
};

// A new item: made empty, then its three texts set, as every step that makes one makes it.
std::unique_ptr<TRolvane> NovoItem(Text cest, Text ncm, Text descricao);

// Ordered list that owns its items. Its storage of Capacity() slots is tracked exactly
// (the JSON result prints it): none when new, the first growth to exactly the count
// needed, then doubling; removal never shrinks it.
class TRolvaneItems {
 public:
  using Comparison = int (*)(const TRolvane& left, const TRolvane& right);

  TRolvaneItems() = default;
  TRolvaneItems(const TRolvaneItems&) = delete;
  TRolvaneItems& operator=(const TRolvaneItems&) = delete;

  bool OwnsObjects() const { return true; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }

  // Raises EArgumentOutOfRangeException for an index outside 0..Count()-1.
  TRolvane& operator[](int32_t index) const;

  int32_t Add(std::unique_ptr<TRolvane> item);
  // 0 <= index <= Count().
  void Insert(int32_t index, std::unique_ptr<TRolvane> item);
  // Destroys the item.
  void Delete(int32_t index);
  void Sort(Comparison compare);
  // The order Sort(&TLeituraCEST::CompararCEST) gives, on packed keys (SortItemsByCEST).
  void SortByCEST();

  // Hands every item out in list order and leaves the list empty with its storage kept,
  // for passes that rebuild the list in one sweep.
  std::vector<std::unique_ptr<TRolvane>> TakeAll();
  // Puts items back as the list's contents; the storage grows to at least `capacity`
  // (never shrinks). Used with TakeAll.
  void PutAll(std::vector<std::unique_ptr<TRolvane>> items, int32_t capacity);

  // The capacity a list of `capacity` slots has after the growth rule met `needed` slots.
  static int32_t GrownCapacity(int32_t capacity, int32_t needed);

 private:
  void EnsureCapacity(int32_t needed);
  // The items' pointers in list order; the list keeps ownership.
  std::vector<TRolvane*> Borrowed() const;
  // Puts the first order.size() items in the given order; `order` holds the same items.
  void Reorder(const std::vector<TRolvane*>& order);

  // slots_.size() is the storage; slots at and after count_ are empty.
  std::vector<std::unique_ptr<TRolvane>> slots_;
  int32_t count_ = 0;
};

}  // namespace rolvane
