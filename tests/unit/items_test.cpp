/*
 * Replaces the global allocation functions with counting ones and uses the count, with the list's
 * visible state, to check how TRolvaneItems stores, moves and destroys its items. Most tests build
 * a list from one-code items, change it, then compare its codes in order, its count and its
 * capacity. The leak and ownership tests read the shared block counter before and after a step and
 * compare differences. The last test checks that sorting keeps capacity and that a throwing
 * comparison loses nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/items.h"
#include "reading/leitura_cest.h"
#include "tests/support/item_edits.h"

// Counts live heap blocks so the tests can see items being destroyed without giving the
// item a destructor of its own.
namespace {
// Covers the whole program, the test framework included, so its value means something only as a
// difference between two readings.
std::atomic<long> liveBlocks{0};
}  // namespace

void* operator new(std::size_t size) {
  // malloc may return null for a size of 0, which would be taken for a failure here, while
  // operator new must return a usable pointer; one byte avoids that.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr)
    throw std::bad_alloc();
  ++liveBlocks;
  return p;
}
void operator delete(void* p) noexcept {
  // Deleting null is legal and was never counted by operator new, so it must leave before the
  // decrement or the count would drift down.
  if (p == nullptr)
    return;
  --liveBlocks;
  std::free(p);
}
// The compiler may pick this sized form for a delete expression. It forwards to the unsized one so
// that a block is counted down exactly once whichever form is chosen.
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace rolvane {
namespace {

// An item with a text of its own is two heap blocks: the item and its own texts' block
// (short texts stay inside that block).
constexpr long kBlocksPerItem = 2;

std::unique_ptr<TRolvane> Item(const Text& cest) {
  auto item = std::make_unique<TRolvane>();
  item->SetCEST(cest);
  return item;
}

std::vector<Text> Codes(const TRolvaneItems& list) {
  std::vector<Text> codes;
  codes.reserve(static_cast<size_t>(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i)
    codes.emplace_back(list[i].CEST());
  return codes;
}

TEST(TRolvaneItems, StorageGrowsToTheFirstNeedThenDoubles) {
  TRolvaneItems list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  // Entry n is the capacity after n + 1 appends: the third needs 3 slots and doubles 2 to 4, the
  // fourth fits, and the seventeenth doubles 16 to 32.
  const std::vector<int32_t> want = {1, 2, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
  for (size_t n = 0; n < want.size(); ++n) {
    SCOPED_TRACE(n + 1);
    EXPECT_EQ(list.Add(Item(u"x")), static_cast<int32_t>(n));
    EXPECT_EQ(list.Count(), static_cast<int32_t>(n + 1));
    EXPECT_EQ(list.Capacity(), want[n]);
  }
}

TEST(TRolvaneItems, InsertGrowsLikeAppendAndShiftsUp) {
  TRolvaneItems list;
  Insert(list, 0, Item(u"c"));
  EXPECT_EQ(list.Capacity(), 1);
  Insert(list, 0, Item(u"a"));
  EXPECT_EQ(list.Capacity(), 2);
  Insert(list, 1, Item(u"b"));
  EXPECT_EQ(list.Capacity(), 4);
  // Index 3 equals the count here, the one position past the last item that an insertion accepts,
  // so it acts as an append.
  Insert(list, 3, Item(u"d"));
  EXPECT_EQ(list.Capacity(), 4);
  Insert(list, 2, Item(u"bb"));
  EXPECT_EQ(list.Capacity(), 8);
  EXPECT_EQ(Codes(list), (std::vector<Text>{u"a", u"b", u"bb", u"c", u"d"}));
}

TEST(TRolvaneItems, RemovalNeverShrinksTheStorage) {
  TRolvaneItems list;
  for (const char16_t* code : {u"a", u"b", u"c", u"d", u"e"})
    list.Add(Item(code));
  ASSERT_EQ(list.Capacity(), 8);
  Delete(list, 1);
  EXPECT_EQ(Codes(list), (std::vector<Text>{u"a", u"c", u"d", u"e"}));
  Delete(list, 3);
  EXPECT_EQ(Codes(list), (std::vector<Text>{u"a", u"c", u"d"}));
  Delete(list, 0);
  EXPECT_EQ(Codes(list), (std::vector<Text>{u"c", u"d"}));
  Delete(list, 0);
  Delete(list, 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 8);
  // Refilling uses the kept slots before doubling again.
  for (int i = 0; i < 8; ++i)
    list.Add(Item(u"z"));
  EXPECT_EQ(list.Capacity(), 8);
  list.Add(Item(u"z"));
  EXPECT_EQ(list.Capacity(), 16);
}

TEST(TRolvaneItems, GrownCapacityFollowsTheRule) {
  struct Case {
    int32_t capacity, needed, want;
  };
  // Capacity stays when it suffices, becomes the need itself when it was 0, and otherwise doubles
  // until it fits: 5 needing 21 goes 10, 20, 40. From 1 << 30 one more doubling would pass the
  // int32_t range, so the result is INT32_MAX.
  const std::vector<Case> cases = {
      {0, 0, 0},
      {0, 1, 1},
      {0, 5, 5},
      {0, 1000, 1000},
      {1, 2, 2},
      {2, 3, 4},
      {5, 6, 10},
      {5, 21, 40},
      {5, 40, 40},
      {5, 41, 80},
      {8, 8, 8},
      {8, 3, 8},
      {3, 0, 3},
      {1, 1 << 30, 1 << 30},
      {3, 1 << 30, 3 << 29},
      {1 << 30, (1 << 30) + 1, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + " needs " + std::to_string(c.needed));
    EXPECT_EQ(TRolvaneItems::GrownCapacity(c.capacity, c.needed), c.want);
  }
}

TEST(TRolvaneItems, TakeAllKeepsTheStorageAndPutAllNeverShrinksIt) {
  TRolvaneItems list;
  for (const char16_t* code : {u"a", u"b", u"c"})
    list.Add(Item(code));
  ASSERT_EQ(list.Capacity(), 4);
  std::vector<std::unique_ptr<TRolvane>> items = list.TakeAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 4);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->CEST(), u"a");
  EXPECT_EQ(items[2]->CEST(), u"c");
  items.push_back(Item(u"d"));
  // The requested capacity of 2 is below both the 4 slots kept and the 4 items handed back; the
  // list stays at 4.
  list.PutAll(std::move(items), 2);
  EXPECT_EQ(Codes(list), (std::vector<Text>{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(list.Capacity(), 4);
  // A rebuild that passes the capacity its appends would have reached gets exactly that.
  items = list.TakeAll();
  for (int i = 0; i < 5; ++i)
    items.push_back(Item(u"e"));
  // Four kept slots and a need of 9 double to 8, then 16, the same capacity that nine single
  // appends would have left.
  list.PutAll(std::move(items), TRolvaneItems::GrownCapacity(list.Capacity(), 9));
  EXPECT_EQ(list.Count(), 9);
  EXPECT_EQ(list.Capacity(), 16);
  list.Add(Item(u"f"));
  EXPECT_EQ(list.Capacity(), 16);

  // A new list filled in one sweep gets exactly the count needed, then doubles.
  TRolvaneItems fresh;
  std::vector<std::unique_ptr<TRolvane>> five;
  five.reserve(5);
  for (int i = 0; i < 5; ++i)
    five.push_back(Item(u"g"));
  fresh.PutAll(std::move(five), TRolvaneItems::GrownCapacity(fresh.Capacity(), 5));
  EXPECT_EQ(fresh.Capacity(), 5);
  fresh.Add(Item(u"h"));
  EXPECT_EQ(fresh.Capacity(), 10);
  EXPECT_EQ(fresh[5].CEST(), u"h");
}

TEST(TRolvaneItems, IndexOutOfBoundsRaisesAndChangesNothing) {
  TRolvaneItems list;
  for (const char16_t* code : {u"a", u"b", u"c"})
    list.Add(Item(code));
  // Holds addresses and not texts, so a refused call that swapped an item for an equal copy would
  // still be noticed.
  std::vector<const TRolvane*> before;
  before.reserve(static_cast<size_t>(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i)
    before.push_back(&list[i]);

  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // The cases share one list of three, so each relies on the earlier ones having changed nothing.
  // Insertion accepts index 3, so its first bad index is 4; reading and deleting already fail at
  // 3.
  const std::vector<Case> cases = {
      {"item -1", [&] { (void)list[-1]; }},
      {"item count", [&] { (void)list[3]; }},
      {"item min", [&] { (void)list[INT32_MIN]; }},
      {"insert -1", [&] { Insert(list, -1, Item(u"x")); }},
      {"insert count+1", [&] { Insert(list, 4, Item(u"x")); }},
      {"insert max", [&] { Insert(list, INT32_MAX, Item(u"x")); }},
      {"delete -1", [&] { Delete(list, -1); }},
      {"delete count", [&] { Delete(list, 3); }},
      {"delete max", [&] { Delete(list, INT32_MAX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read before the call builds its item. The comparison comes after the catch block, when both
    // the exception and the refused item must be gone.
    const long blocks = liveBlocks;
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.Message(), u"Argument out of range");
      EXPECT_STREQ(e.what(), "Argument out of range");
    }
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Capacity(), 4);
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(&list[i], before[static_cast<size_t>(i)]);
    // A refused insertion does not leak the item it was given.
    EXPECT_EQ(liveBlocks, blocks);
  }

  TRolvaneItems empty;
  EXPECT_THROW((void)empty[0], EArgumentOutOfRangeException);
  EXPECT_THROW(Delete(empty, 0), EArgumentOutOfRangeException);
  EXPECT_EQ(empty.Capacity(), 0);
  Insert(empty, 0, Item(u"a"));
  EXPECT_EQ(Codes(empty), std::vector<Text>{u"a"});
}

TEST(TRolvaneItems, OwnsItsItems) {
  const long start = liveBlocks;
  // The readings are stored and compared only after the list is gone, so allocations made by the
  // checks cannot disturb them. Relative to start they run 11 after five adds, 9 after the
  // deletion, 10 while the taken vector exists and 7 once one item and that vector are dropped.
  long afterAdds = 0, afterDelete = 0, afterTake = 0, afterDropTaken = 0;
  {
    TRolvaneItems list;
    for (int i = 0; i < 5; ++i)
      list.Add(Item(u"a"));
    afterAdds = liveBlocks;  // five items, their own texts and the storage
    Delete(list, 2);
    afterDelete = liveBlocks;
    {
      std::vector<std::unique_ptr<TRolvane>> taken = list.TakeAll();
      afterTake = liveBlocks;  // plus the vector handed out
      taken.pop_back();
      list.PutAll(std::move(taken), 0);
    }
    afterDropTaken = liveBlocks;
  }
  EXPECT_EQ(afterAdds, start + 5 * kBlocksPerItem + 1);
  EXPECT_EQ(afterDelete, afterAdds - kBlocksPerItem);
  EXPECT_EQ(afterTake, afterDelete + 1);
  EXPECT_EQ(afterDropTaken, afterDelete - kBlocksPerItem);
  // Destroying the list destroyed every item still in it, and its storage.
  EXPECT_EQ(liveBlocks, start);
}

std::atomic<int> comparisonsLeft{0};

int ThrowingComparison(const TRolvane& left, const TRolvane& right) {
  // Counts down before testing, so a budget of 4 lets four comparisons through and the fifth
  // throws.
  if (--comparisonsLeft < 0)
    throw std::runtime_error("comparison failed");
  return TLeituraCEST::CompararCEST(left, right);
}

TEST(TRolvaneItems, SortReordersOnlyTheItemsAndSurvivesAFailingComparison) {
  TRolvaneItems list;
  for (const char16_t* code : {u"3", u"1", u"2"})
    list.Add(Item(code));
  Sort(list, &TLeituraCEST::CompararCEST);
  EXPECT_EQ(Codes(list), (std::vector<Text>{u"1", u"2", u"3"}));
  EXPECT_EQ(list.Capacity(), 4);

  const std::vector<Text> before = {u"5", u"3", u"9", u"1", u"7", u"2"};
  TRolvaneItems failing;
  for (const Text& code : before)
    failing.Add(Item(code));
  // Proving an order of six items takes at least five comparisons, so a budget of 4 runs out
  // whatever way the sort proceeds.
  comparisonsLeft = 4;
  EXPECT_THROW(Sort(failing, &ThrowingComparison), std::runtime_error);
  // The list still owns every item, in the order it had.
  EXPECT_EQ(Codes(failing), before);
  EXPECT_EQ(failing.Capacity(), 8);

  TRolvaneItems none;
  // The budget is already below zero, so a single comparison on the empty list would throw and
  // fail the test.
  Sort(none, &ThrowingComparison);
  EXPECT_EQ(none.Capacity(), 0);
}

}  // namespace
}  // namespace rolvane
