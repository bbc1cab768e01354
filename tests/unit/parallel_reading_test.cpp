// The command line's reading of a page's bytes, decoded and swept block by block and, for a
// large page, by parts on threads, against the reading step by step of the page's whole text
// (reference::LerTexto): the same items in the same order, the same storage, and the same
// failure where the plain reading fails.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/errors.h"
#include "core/page_text.h"
#include "reading/leitura_cest.h"
#include "reading/page_sweep.h"
#include "tests/reference/reference.h"
#include "tests/support/item_texts.h"
#include "tests/support/page_generator.h"
#include "tests/support/page_markup.h"

namespace rolvane {
namespace {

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
void ExpectSameAsTheSteps(const std::string& bytes, unsigned threads,
                          const std::string& before = std::string(), bool utf8 = true) {
  TLeituraCEST plain;
  TLeituraCEST parts;
  if (!before.empty()) {
    reference::LerTexto(PageText(before, true), plain.Itens());
    reference::LerTexto(PageText(before, true), parts.Itens());
  }
  const Outcome want =
      Run(plain, [&] { reference::LerTexto(PageText(bytes, utf8), plain.Itens()); });
  const Outcome got = Run(parts, [&] { parts.LerBytes(BytesDoTexto(bytes, utf8), threads); });
  ASSERT_EQ(got.error, want.error);
  ASSERT_EQ(got.capacity, want.capacity);
  ASSERT_EQ(got.items.size(), want.items.size());
  ASSERT_TRUE(got.items == want.items);
}

std::string Generated(int32_t rows, uint64_t seed, bool crlf) {
  testing::PageOptions options;
  options.rows = rows;
  options.seed = seed;
  options.crlf = crlf;
  return testing::GeneratePage(options);
}

// Enough text outside every table to make a page large enough to be read by parts.
std::string Filler(size_t size = size_t{1} << 20) {
  return "<p>" + std::string(size, 'x') + "</p>";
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

TEST(LerBytes, GivesWhatTheStepsGiveOnGeneratedPages) {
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

TEST(LerBytes, SecondReadingGrowsTheStorageAsOneItemAtATime) {
  ExpectSameAsTheSteps(Generated(12000, 5, true), 4, Generated(300, 9, false));
  ExpectSameAsTheSteps(Generated(12000, 5, true), 4, Generated(1, 9, false));
}

TEST(LerBytes, PagesWhoseCutsAreAwkward) {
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
      {"a row as long as many blocks",
       testing::Table(Rows(0, 5) +
                      testing::Row("04.001.00", "1234", std::string(5 * kBytesPorBloco, 'd'))) +
           filler + testing::Table(Rows(5, 5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned threads : {2u, 5u})
      ExpectSameAsTheSteps(c.page, threads);
  }
}

// The storage follows the count the passes' one-at-a-time edits pass through: 61 items fill
// 64 slots, and a group of four appended before its source goes makes 65 for a moment.
TEST(LerBytes, StorageGrowsForTheCountAChapterGroupReachesOnTheWay) {
  std::string rows[2];
  for (int i = 0; i < 60; ++i)
    rows[i % 2] += testing::Row("08.0" + std::to_string(10 + i) + ".00", "8501", "d");
  const std::string filler = Filler();
  ExpectSameAsTheSteps(testing::Table(rows[0]) + filler + testing::Table(rows[1]) + filler +
                           testing::Table(testing::Row("08.099.00", "Cap\u00EDtulos 28 a 31", "c")),
                       3);
}

// Every token, line break, two-byte character and broken sequence of the page lands in turn on
// the end of a block: the rows and their texts come out as from the whole text.
TEST(LerBytes, WhatABlockEndCuts) {
  const std::string body = testing::Row("05.001.00", "8501 8502", "a\xC3\xA7\xC3\xA3o", "\r\n") +
                           "<\r\ntr>" + testing::Cell("1") + testing::Cell("05.002.00") +
                           testing::Cell("8503<br>8504") + testing::Cell("\xE2\x82\xAC \xC3(") +
                           "</t\r\n\r\nr>" + testing::Row("05.003.00", "8505", "x") + "</ta\nble>" +
                           "<table>" + testing::Row("05.004.00", "8506", "\xF0\x9F\x98\x80") +
                           "\xC2\xA9" + Rows(0, 3) + "</table>";
  const std::string head = testing::Table(Rows(0, 2));
  for (size_t shift = 0; shift < body.size(); ++shift) {
    SCOPED_TRACE("shifted by " + std::to_string(shift));
    const size_t pad = kBytesPorBloco - head.size() - 7 - shift;
    ExpectSameAsTheSteps(head + "<p>" + std::string(pad, 'x') + "</p>" + body, 1);
  }
}

TEST(LerBytes, ATokenHeldOpenByManyLineBreaksIsReadInLinearTime) {
  std::string breaks;
  for (size_t i = 0; i < 4 * kBytesPorBloco * 16; ++i)
    breaks += i % 2 == 0 ? '\r' : '\n';
  ExpectSameAsTheSteps(testing::Table(Rows(0, 3) + "<" + breaks + "tr>" + testing::Cell("1") +
                                      testing::Cell("06.001.00") + testing::Cell("8507") +
                                      testing::Cell("y") + "</tr>"),
                       1);
}

TEST(LerBytes, Windows1252Bytes) {
  const std::string page = testing::Table(
      Rows(0, 3) + testing::Row("07.001.00", "8508", "a\xE7\xE3o \x80 \x9D") + "\xA9" + Rows(3, 2));
  ExpectSameAsTheSteps(page, 1, std::string(), false);
  ExpectSameAsTheSteps(Filler() + page + "</table>" + Filler() + page, 4, std::string(), false);
}

TEST(LerBytes, SmallPagesAndOneThreadReadAsLerTexto) {
  ExpectSameAsTheSteps(Generated(500, 1, true), 8);
  ExpectSameAsTheSteps(Generated(10000, 1, true), 1);
  ExpectSameAsTheSteps(std::string(), 8);
}

}  // namespace
}  // namespace rolvane
