// The item and the list: one CEST entry, and the owning list the reader fills.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/text_arena.h"
#include "core/text_ops.h"

namespace rolvane {

// One CEST entry. Each text is a view, either of the item's own copy (set with SetCEST,
// SetNCM, SetDescricao) or of a store that outlives the item: the arena of the list whose
// steps made it (SetVistas), which is how the reader's items share their row's texts
// without a heap block per text. An item whose views are the list's must not outlive it.
class TRolvane {
 public:
  TRolvane() = default;
  // A copy owns all three texts.
  TRolvane(const TRolvane& other);
  TRolvane& operator=(const TRolvane& other);
  // The own copies stay where they are, so the views move with them.
  TRolvane(TRolvane&& other) noexcept = default;
  TRolvane& operator=(TRolvane&& other) noexcept = default;
  ~TRolvane() = default;

  TextView CEST() const { return FCEST; }
  TextView NCM() const { return FNCM; }
  TextView Descricao() const { return FDescricao; }
  void SetCEST(Text value) { Own(kCEST, std::move(value)); }
  void SetNCM(Text value) { Own(kNCM, std::move(value)); }
  void SetDescricao(Text value) { Own(kDescricao, std::move(value)); }
  void SetCEST(TextView value) { SetCEST(Text(value)); }
  void SetNCM(TextView value) { SetNCM(Text(value)); }
  void SetDescricao(TextView value) { SetDescricao(Text(value)); }
  void SetCEST(const char16_t* value) { SetCEST(Text(value)); }
  void SetNCM(const char16_t* value) { SetNCM(Text(value)); }
  void SetDescricao(const char16_t* value) { SetDescricao(Text(value)); }

  // Views of texts that outlive the item, taken as they are: nothing is copied.
  void SetVistas(TextView cest, TextView ncm, TextView descricao) {
    FCEST = cest;
    FNCM = ncm;
    FDescricao = descricao;
  }
  void SetNCMVista(TextView ncm) { FNCM = ncm; }
  // Whether the text is the item's own copy rather than a view of a store outside it.
  bool CESTProprio() const { return IsOwn(kCEST); }
  bool DescricaoProprio() const { return IsOwn(kDescricao); }
  bool NCMProprio() const { return IsOwn(kNCM); }

 private:
  enum Field { kCEST = 0, kNCM = 1, kDescricao = 2 };
  TextView& View(Field f) { return f == kCEST ? FCEST : (f == kNCM ? FNCM : FDescricao); }
  TextView ViewOf(Field f) const { return f == kCEST ? FCEST : (f == kNCM ? FNCM : FDescricao); }
  void Own(Field f, Text value) {
    if (!own_)
      own_ = std::make_unique<std::array<Text, 3>>();
    (*own_)[f] = std::move(value);
    View(f) = (*own_)[f];
  }
  bool IsOwn(Field f) const {
    return own_ && !ViewOf(f).empty() && ViewOf(f).data() == (*own_)[f].data();
  }

  TextView FCEST;
  TextView FNCM;
  TextView FDescricao;
  // The texts set as copies, made only when one is: the reader's items have none, which
  // keeps an item to three views and a null pointer.
  std::unique_ptr<std::array<Text, 3>> own_;
};

// A new item: made empty, then its three texts set, as every step that makes one makes it.
std::unique_ptr<TRolvane> NovoItem(Text cest, Text ncm, Text descricao);
// A new item whose texts are views of a store that outlives it (the list's arena).
std::unique_ptr<TRolvane> NovoItemDeVistas(TextView cest, TextView ncm, TextView descricao);

// Ordered list that owns its items. Its storage of Capacity() slots is tracked exactly
// (the JSON result prints it): none when new, the first growth to exactly the count
// needed, then doubling; removal never shrinks it.
class TRolvaneItems {
 public:
  using Comparison = int (*)(const TRolvane& left, const TRolvane& right);

  TRolvaneItems() = default;
  TRolvaneItems(const TRolvaneItems&) = delete;
  TRolvaneItems& operator=(const TRolvaneItems&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }

  // Raises EArgumentOutOfRangeException for an index outside 0..Count()-1.
  TRolvane& operator[](int32_t index) const;

  int32_t Add(std::unique_ptr<TRolvane> item);
  // The order SortItems with TLeituraCEST::CompararCEST gives, on packed keys
  // (SortItemsByCEST), on up to `threads` threads.
  void SortByCEST(unsigned threads = 1);

  // Hands every item out in list order and leaves the list empty with its storage kept,
  // for passes that rebuild the list in one sweep.
  std::vector<std::unique_ptr<TRolvane>> TakeAll();
  // Puts items back as the list's contents; the storage grows to at least `capacity`
  // (never shrinks). Used with TakeAll.
  void PutAll(std::vector<std::unique_ptr<TRolvane>> items, int32_t capacity);

  // The capacity a list of `capacity` slots has after the growth rule met `needed` slots.
  static int32_t GrownCapacity(int32_t capacity, int32_t needed);

  // Where the reader's steps keep the texts of the items they make: it lives as long as
  // the list, so those items' views stay valid while the list holds or may take them.
  TArenaDeTextos& Textos() { return textos_; }
  // A new item with the CEST and description of `origem` and `ncm` as its NCM, all three
  // views of the arena: the texts of `origem` that are views (which the reader's steps only
  // ever point into this arena) are shared, its own copies copied in, so the new item never
  // depends on `origem` living on.
  // With `ncmNaArena`, `ncm` is itself a view of the arena and is taken as it is.
  std::unique_ptr<TRolvane> NovoItemComo(const TRolvane& origem, TextView ncm,
                                         bool ncmNaArena = false);

 private:
  void EnsureCapacity(int32_t needed);
  // The items' pointers in list order; the list keeps ownership.
  std::vector<TRolvane*> Borrowed() const;
  // Puts the first order.size() items in the given order; `order` holds the same items.
  void Reorder(const std::vector<TRolvane*>& order);

  // Declared first so that it outlives the items whose texts it holds.
  TArenaDeTextos textos_;
  // slots_.size() is the storage; slots at and after count_ are empty.
  std::vector<std::unique_ptr<TRolvane>> slots_;
  int32_t count_ = 0;
};

}  // namespace rolvane
