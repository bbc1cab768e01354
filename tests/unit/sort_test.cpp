#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/items.h"
#include "core/sort.h"
#include "reading/leitura_cest.h"
#include "tests/reference/reference.h"
#include "tests/support/item_edits.h"

namespace rolvane {
namespace {

// Items carry their CEST code as the key and their original place as a label in
// Descricao, so a test can see where each one ends up.
struct Labelled {
  std::vector<std::unique_ptr<TRolvane>> owned;
  std::vector<TRolvane*> order;

  explicit Labelled(const std::vector<Text>& codes) {
    for (size_t i = 0; i < codes.size(); ++i) {
      auto item = std::make_unique<TRolvane>();
      item->SetCEST(codes[i]);
      item->SetDescricao(Label(i));
      order.push_back(item.get());
      owned.push_back(std::move(item));
    }
  }

  static Text Label(size_t i) {
    if (i < 26)
      return Text(1, static_cast<char16_t>(u'a' + i));
    Text label = u"#";
    label += FormatInteger(static_cast<int32_t>(i));
    return label;
  }

  std::vector<Text> Labels() const {
    std::vector<Text> labels;
    for (const TRolvane* item : order)
      labels.emplace_back(item->Descricao());
    return labels;
  }
};

std::vector<Text> Split(const Text& labels) {
  return SplitText(labels, u" ");
}

int Sort(Labelled& list) {
  return SortItems(list.order.data(), static_cast<int32_t>(list.order.size()),
                   &TLeituraCEST::CompararCEST);
}

int DepthBound(size_t n) {
  return n < 2 ? 0 : static_cast<int>(2 * std::log2(static_cast<double>(n)) + 2);
}

int ReferenceSort(Labelled& list) {
  return reference::SortItems(list.order.data(), static_cast<int32_t>(list.order.size()),
                              &TLeituraCEST::CompararCEST);
}

TEST(CompararCEST, OrdinalOnTheCodeOnly) {
  struct Case {
    Text left, right;
    int want;
  };
  const std::vector<Case> cases = {
      {u"01.001.00", u"01.001.00", 0},
      {u"01.001.00", u"01.002.00", -1},
      {u"01.002.00", u"01.001.00", 1},
      {u"10", u"9", -1},
      {u"9", u"10", 1},
      {u"1", u"10", -1},
      {u"", u"0", -1},
      {u"", u"", 0},
      {u"ab", u"abc", -1},
      {u"B", u"a", -1},
      {u"\u00E9", u"z", 1},
      {u"\uFFFF", u"a", 1},
      {u"01.001.01", u"01.001.00", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.left) + " vs " + TextToUtf8(c.right));
    TRolvane left, right;
    left.SetCEST(c.left);
    right.SetCEST(c.right);
    // NCM and description play no part.
    left.SetNCM(u"9999");
    right.SetNCM(u"0000");
    left.SetDescricao(u"z");
    right.SetDescricao(u"a");
    EXPECT_EQ(TLeituraCEST::CompararCEST(left, right), c.want);
  }
}

TEST(SortItems, OrderOfEqualCodesIsTheAlgorithms) {
  struct Case {
    Text codes;
    Text want;  // labels, in their final order
  };
  const std::vector<Case> cases = {
      {u"5 5 5 5 5", u"d e c a b"},
      {u"1 1", u"b a"},
      {u"1 1 1", u"c b a"},
      {u"2 1 2 1 1 3", u"d b e a c f"},
      {u"2 1", u"b a"},
      {u"1 2", u"a b"},
      {u"9 10", u"b a"},
      {u"01.001.0 01.001.00 01.001", u"c a b"},
      {u"b a B", u"c b a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.codes));
    Labelled list(Split(c.codes));
    Sort(list);
    EXPECT_EQ(list.Labels(), Split(c.want));
    Labelled plain(Split(c.codes));
    ReferenceSort(plain);
    EXPECT_EQ(plain.Labels(), Split(c.want));
  }
}

TEST(SortItems, FewerThanTwoItemsStayAsTheyAre) {
  EXPECT_EQ(SortItems(nullptr, 0, &TLeituraCEST::CompararCEST), 0);
  Labelled one({u"7"});
  EXPECT_EQ(Sort(one), 0);
  EXPECT_EQ(one.Labels(), std::vector<Text>{u"a"});

  TRolvaneItems list;
  Sort(list, &TLeituraCEST::CompararCEST);
  EXPECT_EQ(list.Count(), 0);
  auto item = std::make_unique<TRolvane>();
  item->SetCEST(u"x");
  list.Add(std::move(item));
  Sort(list, &TLeituraCEST::CompararCEST);
  EXPECT_EQ(list[0].CEST(), u"x");
}

TEST(SortItems, SameOrderAsTheReferenceSortOnRandomLists) {
  const std::vector<Text> alphabet = {
      u"", u"1", u"10", u"2", u"9", u"01.001.00", u"01.001.01", u"01.001", u"28.064.00", u"\u00E9"};
  std::mt19937 rng(20150146);
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % (round < 2000 ? 40 : 600);
    const size_t distinct = 1 + rng() % (round % 3 == 0 ? 2 : alphabet.size());
    std::vector<Text> codes;
    for (size_t i = 0; i < n; ++i)
      codes.push_back(alphabet[rng() % distinct]);
    Labelled mended(codes);
    Labelled plain(codes);
    const int depth = Sort(mended);
    ReferenceSort(plain);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " items, " +
                 std::to_string(distinct) + " codes");
    ASSERT_EQ(mended.Labels(), plain.Labels());
    ASSERT_TRUE(std::is_sorted(mended.order.begin(), mended.order.end(),
                               [](const TRolvane* a, const TRolvane* b) {
                                 return TLeituraCEST::CompararCEST(*a, *b) < 0;
                               }));
    ASSERT_LE(depth, DepthBound(n));
  }
}

// Seven digits, so that ordinal order is numeric order.
Text Code(size_t value) {
  Text digits = FormatInteger(static_cast<int32_t>(value));
  return Text(7 - std::min<size_t>(7, digits.size()), u'0') + digits;
}

// Codes for which the middle item of every range the plain algorithm meets is the
// largest of that range: each partition then splits off one item only. Built by following
// the algorithm on slot labels: the middle slot of range 0..R gets the largest code left,
// and the exchange moves it to R while the item from R goes to the middle.
std::vector<Text> MiddleIsLargestCodes(size_t n) {
  std::vector<size_t> slot(n);  // slot[p]: the original place of the item now at p
  for (size_t p = 0; p < n; ++p)
    slot[p] = p;
  std::vector<Text> codes(n);
  for (size_t r = n; r-- > 0;) {
    const size_t middle = r / 2;
    codes[slot[middle]] = Code(r);
    std::swap(slot[middle], slot[r]);
  }
  return codes;
}

TEST(SortItems, DepthStaysLogarithmicWhenTheMiddleIsAlwaysTheLargest) {
  // On a small list, check that the order really drives the plain algorithm as deep as
  // the list is long, and that the mended sort still leaves every item in its place.
  {
    const size_t n = 2000;
    Labelled mended(MiddleIsLargestCodes(n));
    Labelled plain(MiddleIsLargestCodes(n));
    EXPECT_EQ(ReferenceSort(plain), static_cast<int>(n) - 1);
    EXPECT_LE(Sort(mended), DepthBound(n));
    EXPECT_EQ(mended.Labels(), plain.Labels());
  }
  // Deep enough to overflow a 1 MB stack if the recursion followed the list's length.
  const size_t n = 20000;
  Labelled list(MiddleIsLargestCodes(n));
  const int depth = Sort(list);
  EXPECT_LE(depth, DepthBound(n));
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(list.order[i]->CEST(), Code(i)) << i;
  }
}

TEST(SortItems, DepthBoundHoldsOnRandomAndOrderedLists) {
  std::mt19937 rng(7);
  for (size_t n : {2u, 3u, 17u, 1000u, 50000u}) {
    std::vector<Text> ascending, descending, random;
    for (size_t i = 0; i < n; ++i) {
      ascending.push_back(FormatInteger(static_cast<int32_t>(1000000 + i)));
      descending.push_back(FormatInteger(static_cast<int32_t>(2000000 - i)));
      random.push_back(FormatInteger(static_cast<int32_t>(rng() % 1100)));
    }
    for (const auto* codes : {&ascending, &descending, &random}) {
      SCOPED_TRACE(n);
      Labelled list(*codes);
      EXPECT_LE(Sort(list), DepthBound(n));
    }
  }
}

// ---- SortItemsByCEST: the same sort on packed keys ----

std::vector<std::unique_ptr<TRolvane>> Items(const std::vector<Text>& codes) {
  std::vector<std::unique_ptr<TRolvane>> items;
  for (const Text& code : codes) {
    auto item = std::make_unique<TRolvane>();
    item->SetCEST(code);
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<TRolvane*> Pointers(const std::vector<std::unique_ptr<TRolvane>>& items) {
  std::vector<TRolvane*> pointers;
  for (const auto& item : items)
    pointers.push_back(item.get());
  return pointers;
}

// Codes around both key widths (8 and 16 units), prefixes of one another, texts that differ
// from each other only by trailing or inner U+0000 units, and many repeats.
std::vector<Text> RandomCodes(std::mt19937& random, size_t n, bool wideUnits) {
  const std::vector<char16_t> units =
      wideUnits ? std::vector<char16_t>{u'0',
                                        u'1',
                                        u'.',
                                        u'\0',
                                        u'\u00FF',
                                        u'\u0100',
                                        static_cast<char16_t>(0xD83D),
                                        u'\uFFFF'}
                : std::vector<char16_t>{u'0', u'1', u'.', u'\0', u'\u007F', u'\u0080', u'\u00FF'};
  std::vector<Text> pool;
  for (int i = 0; i < 40; ++i) {
    const size_t length = std::uniform_int_distribution<size_t>(0, 20)(random);
    Text code;
    for (size_t k = 0; k < length; ++k)
      code += units[std::uniform_int_distribution<size_t>(0, units.size() - 1)(random)];
    pool.push_back(code);
    pool.push_back(code + u'\0');
    if (!code.empty())
      pool.push_back(code.substr(0, code.size() - 1));
  }
  pool.push_back(u"01.001.00");
  pool.push_back(u"01.001.01");
  pool.push_back(u"01.002.00");
  std::vector<Text> codes;
  for (size_t i = 0; i < n; ++i)
    codes.push_back(pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)]);
  return codes;
}

TEST(SortItemsByCEST, SameOrderAndDepthAsTheComparisonSort) {
  std::mt19937 random(20151211);
  for (bool wideUnits : {false, true}) {
    for (size_t n :
         {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17}, size_t{500}, size_t{5000}}) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(::testing::Message()
                     << "wide " << wideUnits << ", n " << n << ", round " << round);
        const auto items = Items(RandomCodes(random, n, wideUnits));
        std::vector<TRolvane*> compared = Pointers(items);
        std::vector<TRolvane*> keyed = compared;
        const int depth =
            SortItems(compared.data(), static_cast<int32_t>(n), &TLeituraCEST::CompararCEST);
        EXPECT_EQ(SortItemsByCEST(keyed.data(), static_cast<int32_t>(n)), depth);
        EXPECT_EQ(keyed, compared);
      }
    }
  }
}

// Lists large enough for the ranges to go to threads, with many equal codes: every item ends
// where the one-thread sort puts it, at the same depth.
TEST(SortItemsByCEST, OnThreadsTheSameOrderAndDepth) {
  std::mt19937 random(1511);
  for (bool wideUnits : {false, true}) {
    for (size_t n : {size_t{40000}, size_t{150000}}) {
      for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(::testing::Message()
                     << "wide " << wideUnits << ", n " << n << ", threads " << threads);
        const auto items = Items(RandomCodes(random, n, wideUnits));
        std::vector<TRolvane*> one = Pointers(items);
        std::vector<TRolvane*> many = one;
        const int depth = SortItemsByCEST(one.data(), static_cast<int32_t>(n));
        EXPECT_EQ(SortItemsByCEST(many.data(), static_cast<int32_t>(n), threads), depth);
        EXPECT_TRUE(many == one);
      }
    }
  }
}

TEST(SortItemsByCEST, ListKeepsItsStorageAndOrdersAsSort) {
  std::mt19937 random(146);
  const std::vector<Text> codes = RandomCodes(random, 300, true);
  TRolvaneItems keyed;
  TRolvaneItems compared;
  for (auto& item : Items(codes))
    keyed.Add(std::move(item));
  for (auto& item : Items(codes))
    compared.Add(std::move(item));
  for (int32_t i = 0; i < compared.Count(); ++i)
    compared[i].SetDescricao(FormatInteger(i));
  for (int32_t i = 0; i < keyed.Count(); ++i)
    keyed[i].SetDescricao(FormatInteger(i));
  Sort(compared, &TLeituraCEST::CompararCEST);
  keyed.SortByCEST();
  ASSERT_EQ(keyed.Count(), compared.Count());
  EXPECT_EQ(keyed.Capacity(), 512);
  for (int32_t i = 0; i < keyed.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keyed[i].Descricao(), compared[i].Descricao());
  }
}

}  // namespace
}  // namespace rolvane
