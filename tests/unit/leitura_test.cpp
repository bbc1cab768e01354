// The reader as a whole: a page's text in, items sorted by CEST out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"
#include "reading/leitura_cest.h"
#include "tests/reference/reference.h"
#include "tests/support/item_texts.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_generator.h"
#include "tests/support/page_markup.h"

namespace rolvane {
namespace {

using Items = testing::ItemTextList;
using testing::T;
using testing::U;

Items ItemsOf(const TLeituraCEST& leitura) {
  return testing::TextsOf(leitura.Itens());
}

// Rows with line breaks between their tags, as the council's editor writes them.
std::string Row(std::string_view cest, std::string_view ncm, std::string_view descricao) {
  return testing::Row(cest, ncm, descricao, "\r\n");
}
using testing::Table;

// The address is in place before any call, and a capacity of 0 shows that no item storage is set
// aside until something is read.
TEST(TLeituraCEST, StartsEmptyWithTheCouncilsAddress) {
  TLeituraCEST leitura;
  EXPECT_EQ(U(leitura.URL()),
            "https://www.confaz.fazenda.gov.br/legislacao/convenios/2015/cv146_15");
  EXPECT_EQ(leitura.Itens().Count(), 0);
  EXPECT_EQ(leitura.Itens().Capacity(), 0);
}

TEST(LerTexto, SortsTheItemsOfAllTables) {
  const std::string page = "<html><body><p>Convênio</p>" +
                           Table(Row("02.001.00", "8544.42.00", "Cabos; \"fios\"") +
                                 Row("01.002.00", "4016.93.00<br>4016.99.90", "Juntas")) +
                           Table(Row("01.001.00", "3815.12.10", "Catalisadores")) +
                           "</body></html>";
  TLeituraCEST leitura;
  leitura.LerTexto(T(page));
  const Items want = {{"01.001.00", "3815.12.10", "Catalisadores"},
                      {"01.002.00", "4016.93.00", "Juntas"},
                      {"01.002.00", "4016.99.90", "Juntas"},
                      {"02.001.00", "8544.42.00", "Cabos; \"fios\""}};
  // The two equal codes change places, as the sort leaves them.
  Items sorted = ItemsOf(leitura);
  // Stops the test on a wrong count, because the swap below indexes elements 1 and 2.
  ASSERT_EQ(sorted.size(), 4u);
  std::swap(sorted[1], sorted[2]);
  EXPECT_EQ(sorted, want);
}

TEST(LerTexto, EqualCodesStandAsTheSortLeavesThem) {
  std::string rows;
  for (const char* d : {"a", "b", "c", "d", "e"})
    rows += Row("01", "1", d);
  TLeituraCEST leitura;
  leitura.LerTexto(T(Table(rows)));
  std::string order;
  for (const testing::ItemTexts& item : ItemsOf(leitura))
    order += item[2];
  // Pins the exact order of an unstable sort. Swapping equal keys from both ends turns abcde into
  // edcba, and doing the same to the two outer pairs gives de, c, ab.
  EXPECT_EQ(order, "decab");
}

TEST(LerTexto, ASecondPageIsAddedAndAllIsSortedAgain) {
  TLeituraCEST leitura;
  // Items are kept between calls and the empty page removes none. Code 02 arrives last yet must
  // end in the middle, which needs a sort over old and new items together.
  leitura.LerTexto(T(Table(Row("03", "3", "c") + Row("01", "1", "a"))));
  leitura.LerTexto(T(""));
  leitura.LerTexto(T(Table(Row("02", "2", "b"))));
  EXPECT_EQ(ItemsOf(leitura), (Items{{"01", "1", "a"}, {"02", "2", "b"}, {"03", "3", "c"}}));
}

TEST(LerTexto, EmptyOrMarkupFreePagesGiveNothing) {
  for (const char* page : {"", "\r\n", "plain text", "<table></table>", "©©", "<tr>"}) {
    SCOPED_TRACE(page);
    TLeituraCEST leitura;
    leitura.LerTexto(T(page));
    EXPECT_EQ(leitura.Itens().Count(), 0);
  }
}

TEST(LerTexto, RowsThatWouldFillMemoryWithItemsFail) {
  // 60 000 NCM lines, each item a copy of a 10 000-character description: over a gigabyte.
  std::string ncm = "8544";
  // Gives 60 001 NCM lines. Their descriptions alone would need 60 001 x 10 000 x 2 bytes, about
  // 1144 MiB, which is over the 1024 MiB named in the message.
  for (int i = 0; i < 60000; ++i)
    ncm += "<br>1";
  const std::string page = Table(Row("01.001.00", "8544.42.00", "Cabos") +
                                 Row("02.001.00", ncm, std::string(10000, 'x')));
  TLeituraCEST leitura;
  try {
    leitura.LerTexto(T(page));
    FAIL() << "no error";
  } catch (const ELimiteDeItensError& e) {
    EXPECT_STREQ(e.what(),
                 "As linhas do CEST 02.001.00 passam de 1024 MiB de itens, o limite de uma página");
  }
  // The row before the oversized one stays in the list, and the failing row leaves no partial
  // items behind.
  EXPECT_EQ(ItemsOf(leitura), (Items{{"01.001.00", "8544.42.00", "Cabos"}}));
}

// Reaches the one sweep over the page, to compare it with the reading step by step.
class Leitura : public TLeituraCEST {
 public:
  Items Fast(TextView page) {
    LerItens(page, Itens());
    return ItemsOf(*this);
  }
};

Items ByReference(TextView page) {
  TLeituraCEST leitura;
  reference::LerItens(page, leitura.Itens());
  return ItemsOf(leitura);
}

void ExpectBothWaysAgree(TextView page) {
  Leitura fast;
  // A failed ASSERT returns from this helper only, not from the test that called it, so a caller
  // with a loop has to check for failure itself.
  ASSERT_EQ(fast.Fast(page), ByReference(page)) << "page: " << U(page);
}

TEST(LerItens, OneSweepGivesWhatTheStepsGiveOnGeneratedPages) {
  for (int32_t rows : {0, 1, 2, 17, 1000, 5000}) {
    for (uint64_t seed : {1u, 7u}) {
      for (bool crlf : {true, false}) {
        SCOPED_TRACE(std::to_string(rows) + " rows, seed " + std::to_string(seed) +
                     (crlf ? ", CR LF" : ""));
        testing::PageOptions options;
        options.rows = rows;
        options.seed = seed;
        options.crlf = crlf;
        const Text page = T(testing::GeneratePage(options));
        ExpectBothWaysAgree(page);
        Leitura leitura;
        // A row can list several NCM codes and yield several items, hence at least and not
        // exactly. The check also rules out both readings agreeing because they found nothing.
        EXPECT_GE(leitura.Fast(page).size(), static_cast<size_t>(rows));
      }
    }
  }
}

// Pages made of pieces of the mark-up that the steps cut at, broken by line breaks and
// thrown together.
TEST(LerItens, OneSweepGivesWhatTheStepsGiveOnRandomPages) {
  // Fragments such as "<t" and "r>" can meet and form a tag, or be parted by a line break. The
  // last piece is a complete row, so that real items also turn up among the debris.
  const std::vector<Text> pieces = {
      u"<tr>",
      u"</tr>",
      u"</table>",
      u"</TABLE>",
      u"\u00A9",
      u"\r",
      u"\n",
      u"\r\n",
      u"<",
      u"</",
      u"<t",
      u"r>",
      u"able>",
      u"</ta",
      u"<td>",
      u"</td>",
      u"<p class=\"Tabelajustificado\">",
      u"</p>",
      u"\">",
      u"<br>",
      u"|",
      u"%",
      u"\u00AE",
      u"01",
      u"CEST",
      u" ",
      u"x",
      u"A<br>B",
      u"<td colspan=\"2\">",
      u"<span>",
      u"</span>",
      u"<tr><td>0</td><td><p class=\"Tabelajustificado\">01</p></td><td><p "
      u"class=\"Tabelajustificado\">A</p></td><td>D</td></tr>"};
  // A fixed start value makes each run build the same pages, so a failing one can be reproduced.
  uint64_t state = 146;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The multiplication wraps modulo 2^64, where the low bits of such a generator repeat after
    // short periods; the shift keeps the upper 31 bits.
    return (state >> 33) % n;
  };
  // Stops at the first page that differs, since the helper's ASSERT cannot end this loop. A count
  // of 0 is possible, so empty pages are covered too.
  for (int round = 0; round < 4000 && !HasFailure(); ++round) {
    Text page;
    const uint64_t count = next(80);
    for (uint64_t k = 0; k < count; ++k)
      page += pieces[next(pieces.size())];
    ExpectBothWaysAgree(page);
  }
}

TEST(Ler, ReadsTheDownloadedPageLikeItsText) {
  const std::string page =
      Table(Row("02", "8544.42.00", "Cabos") + Row("01", "3815.12.10", "Catali\r\nsadores"));
  testing::LoopbackServer server(
      [&](const std::string&) { return testing::LoopbackServer::Ok(page); });
  TLeituraCEST downloaded;
  // The address has to be set before Ler, which would otherwise go to the default one and not to
  // the local server.
  downloaded.SetURL(T(server.Url("/cv146_15")));
  downloaded.Ler();
  TLeituraCEST read;
  read.LerTexto(T(page));
  EXPECT_EQ(ItemsOf(downloaded), ItemsOf(read));
  // Comparing with fixed values as well catches a mistake that both ways of reading share. The
  // line break inside "Catali\r\nsadores" vanishes without leaving a space.
  EXPECT_EQ(ItemsOf(downloaded),
            (Items{{"01", "3815.12.10", "Catalisadores"}, {"02", "8544.42.00", "Cabos"}}));
}

}  // namespace
}  // namespace rolvane
