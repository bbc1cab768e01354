// Pages built to hurt the reader: huge counts of equal codes, the order that drives the sort
// deepest, absurd chapter ranges, very long NCM texts, unclosed rows and a page of nothing but
// "<tr>". Each must end with its exact result or a clear error, without a crash and within
// memory bounded by a small multiple of the page (and of the items it yields).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/sort.h"
#include "output/forms.h"
#include "reading/leitura_cest.h"
#include "tests/reference/reference.h"
#include "tests/support/page_markup.h"

#if defined(__SANITIZE_ADDRESS__)
#define ROLVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROLVANE_UNDER_ASAN 1
#endif
#endif
#ifndef ROLVANE_UNDER_ASAN
#define ROLVANE_UNDER_ASAN 0
#endif

namespace rolvane {
namespace {

// AddressSanitizer's shadow memory and quarantine make the process's resident size say
// nothing about the reader's own use, and its slower code makes the biggest page a long
// wait: under it the memory bounds are not checked and that page is made smaller.
constexpr bool kUnderAsan = ROLVANE_UNDER_ASAN != 0;

// ---- Pages in the council's mark-up ----

Text Row(TextView cest, TextView ncm, TextView descricao) {
  return Utf8ToText(testing::Row(TextToUtf8(cest), TextToUtf8(ncm), TextToUtf8(descricao)));
}

Text HeaderRow() {
  return Utf8ToText(testing::HeaderRow());
}

// ---- Peak memory of the process ----

int64_t StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::stoll(line.substr(field.size() + 1));
  }
  return -1;
}

// Measures how far the resident size rises above its level at construction.
class PeakMemory {
 public:
  PeakMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    // Writing 5 resets the peak resident size to the current one (Linux 4.0 on).
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    resettable_ = !clear.fail();
    base_ = StatusKiB("VmRSS");
  }
  bool Available() const {
    return !kUnderAsan && resettable_ && base_ >= 0;
  }
  int64_t GrowthBytes() const {
    return (StatusKiB("VmHWM") - base_) * 1024;
  }

 private:
  bool resettable_ = false;
  int64_t base_ = -1;
};

// The allocator's arenas and the kernel's pages add their own slack to small budgets.
constexpr int64_t kSlackBytes = int64_t{16} << 20;

void ExpectGrowthWithin(const PeakMemory& memory, int64_t budgetBytes, const char* what) {
  budgetBytes += kSlackBytes;
  if (!memory.Available()) {
    std::printf("  %s: memory not checked here\n", what);
    return;
  }
  const int64_t growth = memory.GrowthBytes();
  std::printf("  %s: peak grew by %lld MiB of a %lld MiB budget\n", what,
              static_cast<long long>(growth >> 20), static_cast<long long>(budgetBytes >> 20));
  EXPECT_LE(growth, budgetBytes) << what << ": peak grew by " << growth / (1 << 20)
                                 << " MiB, budget " << budgetBytes / (1 << 20) << " MiB";
}

int64_t Utf16Bytes(TextView text) {
  return static_cast<int64_t>(text.size() * sizeof(char16_t));
}

// What one item may cost while the reader holds it: the item, its slot, the sort's working
// pointer and three short texts.
constexpr int64_t kBytesPerItem = 256;

// ---- The order of equal codes ----

// The order in which the sort leaves `ncms` when all their items share one CEST code, as
// the reference sort gives it.
std::vector<Text> AsSortedEquals(const std::vector<Text>& ncms) {
  std::vector<TRolvane> items(ncms.size());
  std::vector<TRolvane*> order;
  order.reserve(ncms.size());
  for (size_t i = 0; i < ncms.size(); ++i) {
    items[i].SetNCM(ncms[i]);
    order.push_back(&items[i]);
  }
  reference::SortItems(order.data(), static_cast<int32_t>(order.size()),
                       &TLeituraCEST::CompararCEST);
  std::vector<Text> sorted;
  sorted.reserve(ncms.size());
  for (const TRolvane* item : order)
    sorted.emplace_back(item->NCM());
  return sorted;
}

std::vector<Text> NcmsOf(const TRolvaneItems& itens) {
  std::vector<Text> ncms;
  ncms.reserve(static_cast<size_t>(itens.Count()));
  for (int32_t i = 0; i < itens.Count(); ++i)
    ncms.emplace_back(itens[i].NCM());
  return ncms;
}

// ---- A million equal codes ----

TEST(AdversarialTest, MillionEqualCodesComeOutInTheSortsOrder) {
  constexpr int kRows = 1000;
  constexpr int kLinesPerRow = 1000;
  Text page = u"<table>" + HeaderRow();
  std::vector<Text> pageOrder;
  pageOrder.reserve(kRows * kLinesPerRow);
  for (int r = 0; r < kRows; ++r) {
    Text ncm;
    for (int l = 0; l < kLinesPerRow; ++l) {
      if (l > 0)
        ncm += u"<br>";
      pageOrder.push_back(FormatInteger(r * kLinesPerRow + l));
      ncm += pageOrder.back();
    }
    page += Row(u"01.001.00", ncm, u"Peças");
  }
  page += u"</table>";

  TLeituraCEST leitura;
  const PeakMemory memory;
  leitura.LerTexto(page);
  ExpectGrowthWithin(memory, 4 * Utf16Bytes(page) + kBytesPerItem * kRows * kLinesPerRow,
                     "million equal codes");

  const TRolvaneItems& itens = leitura.Itens();
  ASSERT_EQ(itens.Count(), kRows * kLinesPerRow);
  EXPECT_EQ(itens.Capacity(), 1 << 20);
  EXPECT_TRUE(NcmsOf(itens) == AsSortedEquals(pageOrder));
  for (int32_t i = 0; i < itens.Count(); i += 99991) {
    EXPECT_EQ(itens[i].CEST(), u"01.001.00");
    EXPECT_EQ(itens[i].Descricao(), u"Peças");
  }

  int64_t lines = 0;
  EscreverResultado(itens, TFormaResultado::InsertInto, [&](const Text&) { ++lines; });
  EXPECT_EQ(lines, itens.Count());
}

// ---- The order that drives the sort deepest ----

// Follows the sort on slot labels, giving the middle slot of every range the largest code
// left: the pivot is then always the range's largest item, each partition peels off only
// that item, and the sort does about n²/2 comparisons. Returns the code rank of every row.
std::vector<int32_t> MiddleIsLargestRanks(int32_t n) {
  std::vector<int32_t> slot(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    slot[static_cast<size_t>(i)] = i;
  std::vector<int32_t> rank(static_cast<size_t>(n));
  for (int32_t R = n - 1; R >= 1; --R) {
    const int32_t middle = R / 2;
    rank[static_cast<size_t>(slot[static_cast<size_t>(middle)])] = R;
    std::swap(slot[static_cast<size_t>(middle)], slot[static_cast<size_t>(R)]);
  }
  if (n > 0)
    rank[static_cast<size_t>(slot[0])] = 0;
  return rank;
}

// A CEST-shaped code whose ordinal order is its rank's numeric order.
Text CestOfRank(int32_t rank) {
  char code[16];
  std::snprintf(code, sizeof code, "%02d.%03d.%02d", rank / 100000, rank / 100 % 1000, rank % 100);
  return Text(code, code + std::char_traits<char>::length(code));
}

int64_t gComparisons = 0;
int CountingCompare(const TRolvane& left, const TRolvane& right) {
  ++gComparisons;
  return TLeituraCEST::CompararCEST(left, right);
}

TEST(AdversarialTest, MiddleIsLargestOrderIsQuadraticButShallow) {
  // The fixture really is the sort's worst case, and the recursion still stays shallow.
  constexpr int32_t n = 4000;
  const std::vector<int32_t> rank = MiddleIsLargestRanks(n);
  std::vector<std::unique_ptr<TRolvane>> owned;
  std::vector<TRolvane*> items;
  for (int32_t i = 0; i < n; ++i) {
    owned.push_back(std::make_unique<TRolvane>());
    owned.back()->SetCEST(CestOfRank(rank[static_cast<size_t>(i)]));
    items.push_back(owned.back().get());
  }
  gComparisons = 0;
  const int depth = SortItems(items.data(), n, &CountingCompare);
  EXPECT_GE(gComparisons, int64_t{n} * n / 4);
  EXPECT_LE(depth, 14);  // log2(4000) + 2
  for (int32_t i = 0; i < n; ++i)
    EXPECT_EQ(items[static_cast<size_t>(i)]->CEST(), CestOfRank(i));
}

TEST(AdversarialTest, FiftyThousandRowsInTheDeepestOrderSortCorrectly) {
  constexpr int32_t n = 50000;
  const std::vector<int32_t> rank = MiddleIsLargestRanks(n);
  // The first row of a page is never read: a header takes its place.
  Text page = u"<table>" + HeaderRow();
  for (int32_t i = 0; i < n; ++i) {
    page += Row(CestOfRank(rank[static_cast<size_t>(i)]), FormatInteger(i), u"Desc");
  }
  page += u"</table>";

  TLeituraCEST leitura;
  const PeakMemory memory;
  leitura.LerTexto(page);
  ExpectGrowthWithin(memory, 4 * Utf16Bytes(page) + kBytesPerItem * n, "deepest order");

  const TRolvaneItems& itens = leitura.Itens();
  ASSERT_EQ(itens.Count(), n);
  std::vector<int32_t> rowOfRank(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    rowOfRank[static_cast<size_t>(rank[static_cast<size_t>(i)])] = i;
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(itens[i].CEST(), CestOfRank(i)) << "at " << i;
    ASSERT_EQ(itens[i].NCM(), FormatInteger(rowOfRank[static_cast<size_t>(i)])) << "at " << i;
  }
}

// ---- Chapter ranges and long NCM texts ----

Text OneRowPage(TextView ncmParagraph) {
  return u"<table>" + HeaderRow() + Row(u"01.001.00", ncmParagraph, u"Desc") + u"</table>";
}

TEST(AdversarialTest, TwoBillionChapterRangeFailsWithAClearError) {
  const Text page = OneRowPage(u"Capítulos 1 a 2000000000");
  TLeituraCEST leitura;
  const PeakMemory memory;
  try {
    leitura.LerTexto(page);
    FAIL() << "the range was expanded into " << leitura.Itens().Count() << " items";
  } catch (const Exception& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("2000000000"), std::string::npos) << message;
  }
  ExpectGrowthWithin(memory, 4 * Utf16Bytes(page), "two billion chapter range");
}

TEST(AdversarialTest, NcmTextsOfAHundredThousandCharacters) {
  constexpr size_t kLength = 100000;

  {
    SCOPED_TRACE("digits without a space stay one item");
    const Text digits(kLength, u'7');
    TLeituraCEST leitura;
    leitura.LerTexto(OneRowPage(digits));
    ASSERT_EQ(leitura.Itens().Count(), 1);
    EXPECT_TRUE(leitura.Itens()[0].NCM() == digits);
  }
  {
    SCOPED_TRACE("space-separated codes split into one item each");
    Text ncm;
    std::vector<Text> pieces;
    for (int32_t code = 10000000; ncm.size() + 9 <= kLength; ++code) {
      if (!ncm.empty())
        ncm += u' ';
      pieces.push_back(FormatInteger(code));
      ncm += pieces.back();
    }
    // The first piece keeps the item's place, the others follow it in reverse.
    std::vector<Text> beforeSort{pieces.front()};
    beforeSort.insert(beforeSort.end(), pieces.rbegin(), pieces.rend() - 1);
    TLeituraCEST leitura;
    const Text page = OneRowPage(ncm);
    const PeakMemory memory;
    leitura.LerTexto(page);
    ExpectGrowthWithin(memory,
                       4 * Utf16Bytes(page) + kBytesPerItem * static_cast<int64_t>(pieces.size()),
                       "space-separated codes");
    EXPECT_TRUE(NcmsOf(leitura.Itens()) == AsSortedEquals(beforeSort));
  }
  {
    SCOPED_TRACE("a chapter range far beyond position 32767 is cut and expanded in full");
    const Text filler(kLength, u'x');
    TLeituraCEST leitura;
    leitura.LerTexto(OneRowPage(u"Capítulo " + filler + u" 1 a 3"));
    // ‹x…x 1 + 3›: the left scan stops at the last x, which goes with the cut.
    EXPECT_TRUE(NcmsOf(leitura.Itens()) ==
                AsSortedEquals({Text(kLength - 1, u'x'), u"1", u"2", u"3"}));
  }
  {
    SCOPED_TRACE("a range whose digits run past 2147483647 fails the conversion");
    Text ncm = u"Capítulos ";
    for (size_t i = 0; ncm.size() < kLength; ++i)
      ncm += u"9 ";
    ncm += u"a 3";
    TLeituraCEST leitura;
    EXPECT_THROW(leitura.LerTexto(OneRowPage(ncm)), EConvertError);
  }
}

// ---- Unclosed rows ----

TEST(AdversarialTest, AHundredThousandUnclosedRows) {
  constexpr int kRows = 100000;
  Text repeated;
  for (int i = 0; i < kRows; ++i)
    repeated += u"<tr>";

  struct Case {
    const char* name;
    Text page;
    std::vector<Text> ncms;
  };
  Text ownChunks;
  for (int i = 0; i < kRows; ++i)
    ownChunks += u"<tr></table>";
  const Case cases[] = {
      {"only unclosed rows", repeated, {}},
      // The rows found before the first unclosed one stand.
      {"after a header and a data row",
       u"<table>" + HeaderRow() + Row(u"01.001.00", u"8544", u"Desc") + repeated,
       {u"8544"}},
      // They run on to the one closing tag: a single row text, never parsed.
      {"closed once at the end", repeated + u"</tr>", {}},
      {"each in a table of its own", ownChunks, {}},
      {"between two tables",
       u"<table>" + HeaderRow() + u"</table><table>" + repeated + u"</table><table>" +
           Row(u"02.001.00", u"9401", u"Assentos") + u"</table>",
       {u"9401"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLeituraCEST leitura;
    const PeakMemory memory;
    leitura.LerTexto(c.page);
    ExpectGrowthWithin(memory, 4 * Utf16Bytes(c.page), c.name);
    EXPECT_EQ(NcmsOf(leitura.Itens()), c.ncms);
  }
}

// ---- A 200 MB page of nothing but "<tr>" ----

TEST(AdversarialTest, TwoHundredMegabytePageOfRowStarts) {
  const size_t bytes = kUnderAsan ? (size_t{20} << 20) : (size_t{200} << 20);
  Text page;
  page.reserve(bytes);
  while (page.size() + 4 <= bytes)
    page += u"<tr>";

  TLeituraCEST leitura;
  const PeakMemory memory;
  leitura.LerTexto(page);
  ExpectGrowthWithin(memory, 2 * Utf16Bytes(page), "page of row starts");
  EXPECT_EQ(leitura.Itens().Count(), 0);

  Text json;
  EscreverResultado(leitura.Itens(), TFormaResultado::Json, [&](const Text& line) { json = line; });
  EXPECT_EQ(json, u"{\"ownsObjects\":true,\"listHelper\":[0],\"items\":null}");
}

}  // namespace
}  // namespace rolvane
