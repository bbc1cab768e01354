#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoding.h"
#include "leitura_cest.h"
#include "rolvane.h"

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
      labels.push_back(item->Descricao());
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

// The algorithm as written: recursion into the left part, a loop on the right one.
void WrittenQuickSort(std::vector<TRolvane*>& a, int32_t L, int32_t R, int depth, int& deepest) {
  deepest = std::max(deepest, depth);
  if (R - L <= 0)
    return;
  for (;;) {
    int32_t I = L;
    int32_t J = R;
    const TRolvane* P = a[static_cast<size_t>(L + (R - L) / 2)];
    for (;;) {
      while (TLeituraCEST::CompararCEST(*a[static_cast<size_t>(I)], *P) < 0)
        ++I;
      while (TLeituraCEST::CompararCEST(*a[static_cast<size_t>(J)], *P) > 0)
        --J;
      if (I <= J) {
        if (I != J)
          std::swap(a[static_cast<size_t>(I)], a[static_cast<size_t>(J)]);
        ++I;
        --J;
      }
      if (!(I <= J))
        break;
    }
    if (L < J)
      WrittenQuickSort(a, L, J, depth + 1, deepest);
    L = I;
    if (!(I < R))
      return;
  }
}

int DepthBound(size_t n) {
  return n < 2 ? 0 : static_cast<int>(2 * std::log2(static_cast<double>(n)) + 2);
}

int WrittenSort(Labelled& list) {
  int deepest = 0;
  if (list.order.size() >= 2) {
    WrittenQuickSort(list.order, 0, static_cast<int32_t>(list.order.size()) - 1, 1, deepest);
  }
  return deepest;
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
      {u"B", u"a", -1},
      {u"\u00E9", u"z", 1},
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
  }
}

TEST(SortItems, FewerThanTwoItemsStayAsTheyAre) {
  EXPECT_EQ(SortItems(nullptr, 0, &TLeituraCEST::CompararCEST), 0);
  Labelled one({u"7"});
  EXPECT_EQ(Sort(one), 0);
  EXPECT_EQ(one.Labels(), std::vector<Text>{u"a"});

  TRolvaneItems list;
  list.Sort(&TLeituraCEST::CompararCEST);
  EXPECT_EQ(list.Count(), 0);
  auto item = std::make_unique<TRolvane>();
  item->SetCEST(u"x");
  list.Add(std::move(item));
  list.Sort(&TLeituraCEST::CompararCEST);
  EXPECT_EQ(list[0].CEST(), u"x");
}

TEST(SortItems, SameOrderAsTheWrittenAlgorithmOnRandomLists) {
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
    Labelled written(codes);
    const int depth = Sort(mended);
    WrittenSort(written);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " items, " +
                 std::to_string(distinct) + " codes");
    ASSERT_EQ(mended.Labels(), written.Labels());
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

// Codes for which the middle item of every range the written algorithm meets is the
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
  // On a small list, check that the order really drives the written algorithm as deep as
  // the list is long, and that the mended sort still leaves every item in its place.
  {
    const size_t n = 2000;
    Labelled mended(MiddleIsLargestCodes(n));
    Labelled written(MiddleIsLargestCodes(n));
    EXPECT_EQ(WrittenSort(written), static_cast<int>(n) - 1);
    EXPECT_LE(Sort(mended), DepthBound(n));
    EXPECT_EQ(mended.Labels(), written.Labels());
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

}  // namespace
}  // namespace rolvane
