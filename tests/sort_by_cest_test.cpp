/*
 * Checks SortByCEST and SortItemsByCEST against the comparison sort driven by CompararCEST, which
 * serves as the expected result. Random codes are drawn from a small pool so that ties are
 * frequent, and the same input goes through both sorts. The first test compares pointer order and
 * recursion depth on bare arrays; the second compares whole lists through labels stored in
 * Descricao, since each list owns its own items.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "leitura_cest.h"
#include "rolvane.h"

namespace rolvane {
namespace {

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
  // The narrow set stays within U+00FF, so each unit fits in one byte. The wide set adds units
  // above that, including a lone surrogate and U+FFFF, where byte order or signedness mistakes
  // would change the result.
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
  // Each round adds a code, the same code with U+0000 appended and, unless it is empty, the code
  // without its last unit. With the three fixed codes the pool holds at most 123 entries, so 5000
  // draws must repeat many.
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
        // Owns the items for the whole round; both pointer arrays below only borrow them.
        const auto items = Items(RandomCodes(random, n, wideUnits));
        std::vector<TRolvane*> compared = Pointers(items);
        // Both arrays start in the same order and hold the same pointers, so the final comparison
        // also catches equal codes placed differently.
        std::vector<TRolvane*> keyed = compared;
        const int depth =
            SortItems(compared.data(), static_cast<int32_t>(n), &TLeituraCEST::CompararCEST);
        EXPECT_EQ(SortItemsByCEST(keyed.data(), static_cast<int32_t>(n)), depth);
        EXPECT_EQ(keyed, compared);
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
  // The original index becomes the label, which tells items with equal codes apart after sorting.
  for (int32_t i = 0; i < compared.Count(); ++i)
    compared[i].SetDescricao(FormatInteger(i));
  for (int32_t i = 0; i < keyed.Count(); ++i)
    keyed[i].SetDescricao(FormatInteger(i));
  compared.Sort(&TLeituraCEST::CompararCEST);
  keyed.SortByCEST();
  ASSERT_EQ(keyed.Count(), compared.Count());
  // For 300 items, a sort that rebuilt the storage at its exact size would fail here.
  EXPECT_EQ(keyed.Capacity(), 512);
  for (int32_t i = 0; i < keyed.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keyed[i].Descricao(), compared[i].Descricao());
  }
}

}  // namespace
}  // namespace rolvane
