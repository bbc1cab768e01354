// The command line's reading of a large page by parts on threads, against the reading step
// by step (reference::LerTexto): the same items in the same order, the same storage, and
// the same failure where the plain reading fails.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/errors.h"
#include "reading/leitura_cest.h"
#include "tests/reference/reference.h"
#include "tests/support/item_texts.h"
#include "tests/support/page_generator.h"
#include "tests/support/page_markup.h"

namespace rolvane {
namespace {

using testing::T;

struct Outcome {
  testing::ItemTextList items;
  int32_t capacity;
  std::optional<std::string> error;
  bool operator==(const Outcome&) const = default;
};

template <typename Read>
Outcome Run(TLeituraCEST& leitura, const Read& read) {
  Outcome outcome;
  try {
    read();
  } catch (const Exception& e) {
    outcome.error = e.what();
  }
  outcome.items = testing::TextsOf(leitura.Itens());
  outcome.capacity = leitura.Itens().Capacity();
  return outcome;
}

// `before` is read first by both, so the second reading starts from a list that has items.
void ExpectSameAsTheSteps(const Text& page, unsigned threads, const Text& before = Text()) {
  TLeituraCEST plain;
  TLeituraCEST parts;
  if (!before.empty()) {
    reference::LerTexto(before, plain.Itens());
    reference::LerTexto(before, parts.Itens());
  }
  const Outcome want = Run(plain, [&] { reference::LerTexto(page, plain.Itens()); });
  const Outcome got = Run(parts, [&] { parts.LerTextoEmPartes(page, threads); });
  ASSERT_EQ(got.error, want.error);
  ASSERT_EQ(got.capacity, want.capacity);
  ASSERT_EQ(got.items.size(), want.items.size());
  ASSERT_TRUE(got.items == want.items);
}

Text Generated(int32_t rows, uint64_t seed, bool crlf) {
  testing::PageOptions options;
  options.rows = rows;
  options.seed = seed;
  options.crlf = crlf;
  return T(testing::GeneratePage(options));
}

// Enough text outside every table to make a page large enough to be read by parts.
std::string Filler() {
  return "<p>" + std::string(size_t{1} << 20, 'x') + "</p>";
}

std::string Rows(int first, int count) {
  std::string rows;
  for (int i = first; i < first + count; ++i) {
    const std::string code = std::to_string(10 + i % 90);
    std::string ncm = code;
    ncm.append("01 ").append(code).append("02");
    rows += testing::Row("01.0" + code + ".00", ncm, "d" + code, "\r\n");
  }
  return rows;
}

TEST(LerTextoEmPartes, GivesWhatTheStepsGiveOnGeneratedPages) {
  for (int32_t rows : {10000, 24000}) {
    for (uint64_t seed : {3u, 11u}) {
      for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(rows) + " rows, seed " + std::to_string(seed) + ", " +
                     std::to_string(threads) + " threads");
        ExpectSameAsTheSteps(Generated(rows, seed, seed == 3), threads);
      }
    }
  }
}

TEST(LerTextoEmPartes, SecondReadingGrowsTheStorageAsOneItemAtATime) {
  ExpectSameAsTheSteps(Generated(12000, 5, true), 4, Generated(300, 9, false));
  ExpectSameAsTheSteps(Generated(12000, 5, true), 4, Generated(1, 9, false));
}

TEST(LerTextoEmPartes, PagesWhoseCutsAreAwkward) {
  const std::string filler = Filler();
  struct Case {
    const char* name;
    std::string page;
  };
  const std::vector<Case> cases = {
      {"first tables without rows",
       testing::Table("") + filler + testing::Table("") + filler + testing::Table(Rows(0, 50))},
      {"tables without a header row", "<table>" + Rows(0, 30) + "</table>" + filler + "<table>" +
                                          Rows(30, 30) + "</table>" + filler + "<table>" +
                                          Rows(60, 30) + "</table>"},
      {"no row at all in the first part",
       filler + "</table>" + filler + "</table><table>" + Rows(0, 50) + "</table>"},
      {"row 0 alone in the first table", testing::Table(Rows(0, 1)) + filler +
                                             testing::Table(Rows(1, 40)) + filler +
                                             testing::Table(Rows(41, 40))},
      {"end of table with a line break in it is no cut",
       "<table>" + Rows(0, 30) + "</ta\r\nble>" + filler + "<table>" + Rows(30, 30) + "</table>" +
           filler + testing::Table(Rows(60, 30))},
      {"copyright sign ends a chunk inside a part",
       testing::Table(Rows(0, 30) + "\u00A9" + Rows(30, 5)) + filler +
           testing::Table(Rows(35, 30))},
      {"row left open at a table's end",
       "<table>" + Rows(0, 20) + "<tr><td>x</td></table>" + filler + testing::Table(Rows(20, 20))},
      {"a range that fails in a later part",
       testing::Table(Rows(0, 30)) + filler +
           testing::Table(testing::Row("02.001.00", "Cap\u00EDtulo 84 (parte)", "p", "\r\n")) +
           filler + testing::Table(Rows(30, 30))},
      {"a chapter range in every part",
       testing::Table(testing::Row("03.001.00", "Cap\u00EDtulos 28 a 31", "c", "")) + filler +
           testing::Table(testing::Row("03.002.00", "Cap\u00EDtulos 40 a 41", "c", "") +
                          Rows(0, 10)) +
           filler + testing::Table(testing::Row("03.003.00", "Cap\u00EDtulos 50 a 52", "c", ""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned threads : {2u, 5u})
      ExpectSameAsTheSteps(T(c.page), threads);
  }
}

TEST(LerTextoEmPartes, SmallPagesAndOneThreadReadAsLerTexto) {
  ExpectSameAsTheSteps(Generated(500, 1, true), 8);
  ExpectSameAsTheSteps(Generated(10000, 1, true), 1);
  ExpectSameAsTheSteps(Text(), 8);
}

}  // namespace
}  // namespace rolvane
