// Table rows: the cleaning of a row's mark-up, and the items the rows of a page give.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reading/leitura_cest.h"
#include "reading/row_cleaning.h"
#include "reading/row_parsing.h"
#include "tests/reference/reference.h"
#include "tests/support/item_texts.h"
#include "tests/support/page_generator.h"
#include "tests/support/page_markup.h"

namespace rolvane {
namespace {

using Items = testing::ItemTextList;
using testing::T;
using testing::U;

// Whether the one-pass cleaning, when it answers, and CleanRow agree with the replacements
// as written.
void ExpectCleansLikeTheTable(TextView row, int* singlePass = nullptr) {
  // The reference gives the expected text, so a row needs no hand-written answer and random ones
  // can be checked too.
  const Text want = reference::CleanRow(row);
  Text out;
  // The one-pass cleaning may decline a row by returning false. That is no failure, and out is not
  // looked at then; only an answer it does give has to be right.
  if (CleanRowSinglePass(row, out)) {
    EXPECT_EQ(U(out), U(want)) << "one pass on: " << U(row);
    if (singlePass != nullptr)
      ++*singlePass;
  }
  // CleanRow has no way to decline, so it is checked on every row, including those the single pass
  // turned down.
  EXPECT_EQ(U(CleanRow(row)), U(want)) << "on: " << U(row);
}

TEST(CleanRow, HandMadeRowsAndFragments) {
  struct Case {
    const char* row;
    const char* want;
  };
  // Each pattern is replaced in one sweep, in a fixed order. "<</tr>td>" loses </tr>, becomes
  // <td>, and a later sweep deletes that, so nothing is left. "<t<td>d>" also becomes <td>, but by
  // the sweep for <td> itself, which does not look again, so it stays. </td> turns into | instead
  // of vanishing, so "</t</td>d>" joins nothing. A <br> takes at most one blank with it: "<br>  d"
  // gives "% d". A class name outside the table is kept in front of its mark, as in "Outra®X|".
  const Case cases[] = {
      {"<tr><td><p class=\"Tabelajustificado\">7</p></td><td><p class=\"Tabelajustificado\">C</p>"
       "</td><td><p class=\"Tabelajustificado\">A<br>B</p></td><td><p class=\"Tabelajustificado\">"
       "D</p></td></tr>",
       "®7|®C|®A%B|®D|"},
      {"<td colspan=\"2\"><p class=\"TabelaSubtitulo\">X</p></td>", "®X|"},
      {"<td><p class=\"Outra\">X</p></td>", "Outra®X|"},
      {"<p class=\"Tabelajustificado\">a<br> b<br>c<br>  d</p>", "®a%b%c% d"},
      {"<p class=\"Tabelajustificado\"><span>a</span> <span>b</span></p>", "®a b"},
      // Deletions that join their neighbours into a new match.
      {"<</tr>td>", ""},
      {"</t</td>d>", "</t|d>"},
      {"<p class=\"<p class=\"", ""},
      {"\"\">", "\"®"},
      {"\"</p>>", "®"},
      {"<br<tr>> x", "%x"},
      {"<td colspan=\"2<tr>\">", ""},
      {"<p class=\"<tr>>", ">"},
      {"Tabela<span>justificado", ""},
      {"TabelaSub<tr>titulo\">", "®"},
      {"<sp<span>an>x</span>", "<span>x"},
      {"<b<tr>r>", "%"},
      {"<t<td>d>", "<td>"},
      {"T<tr>abelajustificado", ""},
      {"Tabelajustificad<tr>o", ""},
      {"<p class=\"Tabelajustificado\"Tabelajustificado\">", "\"®"},
      {"\"<span>>", "\">"},
      {"< br>", "< br>"},
      {"®|%", "®|%"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The reference is held to the hand-written answer first, since the random and generated rows
    // below are judged by the reference alone.
    EXPECT_EQ(U(reference::CleanRow(T(c.row))), c.want);
    ExpectCleansLikeTheTable(T(c.row));
  }
}

// Rows built from pieces of the patterns, cut and interleaved so that deletions join them
// into new matches, compared with the table's passes.
TEST(CleanRow, RandomRowsOfPatternPiecesMatchTheTable) {
  // Whole patterns, fragments of them, and the marks ®, | and % that the cleaning itself puts out.
  // Drawn in a row, "<t", "<td>", "d>" make "<t<td>d>", where a deletion builds the deleted
  // pattern anew.
  const std::vector<Text> pieces = {u"<tr>",
                                    u"</tr>",
                                    u"</p>",
                                    u"<td>",
                                    u"<p class=\"",
                                    u"<td colspan=\"2\">",
                                    u"\">",
                                    u"</td>",
                                    u"<br> ",
                                    u"<br>",
                                    u"<span>",
                                    u"</span>",
                                    u"TabelaSubtitulo",
                                    u"Tabelajustificado",
                                    u"<",
                                    u">",
                                    u"\"",
                                    u"/",
                                    u"t",
                                    u"r",
                                    u"d",
                                    u"p",
                                    u" ",
                                    u"2",
                                    u"T",
                                    u"o",
                                    u"l",
                                    u"a",
                                    u"s",
                                    u"c",
                                    u"<t",
                                    u"</",
                                    u"<p",
                                    u"<b",
                                    u"<s",
                                    u"Tabela",
                                    u"justificado",
                                    u"Subtitulo",
                                    u"class=\"",
                                    u"colspan=\"2",
                                    u"pan>",
                                    u"r>",
                                    u"d>",
                                    u"p>",
                                    u"\u00AE",
                                    u"|",
                                    u"%",
                                    u"é",
                                    u"x",
                                    u"9",
                                    u"\r",
                                    u"\n"};
  // A fixed start makes every run draw the same rows, so a failure can be repeated.
  uint64_t state = 20240611;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so the upper 31 are used. The
    // unsigned product wraps by design, and n must not be 0.
    return (state >> 33) % n;
  };
  int singlePass = 0;
  int tried = 0;
  // Stops at the first row that differs; thousands of further reports would add nothing.
  for (int round = 0; round < 60000 && !HasFailure(); ++round) {
    Text row;
    // From 1 to 12 pieces, so never an empty row; the hand-made cases cover that one.
    const uint64_t count = 1 + next(12);
    for (uint64_t k = 0; k < count; ++k)
      row += pieces[next(pieces.size())];
    ExpectCleansLikeTheTable(row, &singlePass);
    ++tried;
  }
  // Both ways must have been taken, or the comparison above proved little.
  EXPECT_GT(singlePass, tried / 4);
  // After all 60000 rounds this asks for more than 15000 rows answered in one pass and at least
  // one declined.
  EXPECT_LT(singlePass, tried);
}

// Declining is allowed for odd rows only: on pages of the usual shape the single pass must answer
// each row, or the slower way would be taken unnoticed, its results being the same.
TEST(CleanRow, GeneratedPagesNeedOnlyOnePass) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    testing::PageOptions options;
    options.rows = 3000;
    options.seed = seed;
    // Line breaks go first because one may stand inside a tag, and "<t\r\nr>" would not be found
    // as <tr>.
    const Text page =
        ReplaceAll(ReplaceAll(T(testing::GeneratePage(options)), u"\r", u""), u"\n", u"");
    size_t s = 0;
    int rows = 0;
    while ((s = FindText(page, u"<tr>", s)) != TextView::npos) {
      const size_t e = FindText(page, u"</tr>", s);
      // Without this check, npos would enter the length computed below and the row would run to
      // the end of the page.
      ASSERT_NE(e, TextView::npos);
      // The 5 is the length of </tr>, which belongs to the row handed to the cleaning.
      const TextView row = TextView(page).substr(s, e - s + 5);
      Text out;
      ASSERT_TRUE(CleanRowSinglePass(row, out)) << U(row);
      ASSERT_EQ(U(out), U(reference::CleanRow(row)));
      // Going on from the closing tag is enough: it cannot match <tr>, and it lies after the old
      // s, so the loop moves forward.
      s = e;
      ++rows;
    }
    // Guards against a search that finds few rows or none, in which case the assertions inside the
    // loop would pass without having tested much.
    EXPECT_GT(rows, 3000);
  }
}

using testing::TextsOf;

// Reaches the row steps: the items a page gives before the NCM passes and the sort.
class Leitura {
 public:
  Items ItemsOf(std::string_view page) {
    LerItens(T(page), itens_);
    return TextsOf(itens_);
  }

 private:
  // Lives as long as the object and is not cleared by ItemsOf, so a caller wanting one page's
  // items uses a fresh object.
  TRolvaneItems itens_;
};

Items ItemsByReference(std::string_view page) {
  TRolvaneItems itens;
  reference::LerItens(T(page), itens);
  return TextsOf(itens);
}

// Enters after the cleaning and the cutting into cells, so the cells are written with their marks
// already in place, such as "®A%B". This reaches lists no page need give, such as one without any
// cell.
Items ItemsOfCells(const std::vector<std::string>& cells) {
  TextList list;
  for (const std::string& c : cells)
    list.push_back(T(c));
  TRolvaneItems itens;
  TProcessadorDeLinhas(itens).ProcessarLinha(list);
  return TextsOf(itens);
}

using testing::Cell;
using testing::Row;
using testing::Table;

// A page is cut into chunks at </table>, in lower case only, and at ©; a row not closed within its
// chunk is dropped. Row 0 is skipped whatever it holds, and it is counted over the page, not per
// chunk: in the © case, row 03 is the first of its chunk and is still given. Headers of later
// tables are recognised by a CEST cell equal to "CEST" in any case, so "CEST " with a blank counts
// as data.
TEST(LerItens, PagesAndTheItemsTheyGive) {
  struct Case {
    const char* name;
    std::string page;
    Items want;
  };
  const std::string one = Row("01.001.00", "8544.42.00", "Desc");
  // Cells are taken by position: 1 is the CEST, 2 the NCM texts, 3 the description. Whatever adds
  // or removes a cell therefore shifts the rest. The colspan row has only 01, A and "D E", so A
  // lands in the CEST and "D E" in the NCM. An NCM cell of class Outra is cleaned to "Outra®A";
  // its first character is dropped as if it were the mark, and the split at ® leaves "utra" and
  // "A".
  const Case cases[] = {
      {"empty page", "", {}},
      {"only line breaks", "\r\n\r\n\n\r", {}},
      {"a single row is row 0 and never parsed", one, {}},
      {"the first row is skipped even when it holds data",
       one + Row("02", "1", "D"),
       {{"02", "1", "D"}}},
      {"a table with its header", Table(one), {{"01.001.00", "8544.42.00", "Desc"}}},
      {"header rows of later tables in any case",
       Table(one) + Table(Row("CEST", "1", "x") + Row("cest", "2", "x") + Row("CeSt", "3", "x")),
       {{"01.001.00", "8544.42.00", "Desc"}}},
      {"CEST with a blank is no header",
       Table(Row("CEST ", "1", "x") + Row(" CEST", "2", "x")),
       {{"CEST ", "1", "x"}, {" CEST", "2", "x"}}},
      {"two NCM paragraphs",
       Table("<tr>" + Cell("1") + Cell("01") +
             "<td><p class=\"Tabelajustificado\">A</p><p class=\"Tabelajustificado\">B</p></td>" +
             Cell("D") + "</tr>"),
       {{"01", "A", "D"}, {"01", "B", "D"}}},
      {"line breaks in the NCM paragraph",
       Table(Row("01", "A<br>B<br> C", "D")),
       {{"01", "A", "D"}, {"01", "B", "D"}, {"01", "C", "D"}}},
      {"a trailing line break gives an empty NCM",
       Table(Row("01", "A<br>", "D")),
       {{"01", "A", "D"}, {"01", "", "D"}}},
      {"an empty NCM cell gives nothing",
       Table("<tr>" + Cell("1") + Cell("01") + "<td></td>" + Cell("D") + "</tr>"),
       {}},
      {"an NCM paragraph without text gives nothing", Table(Row("01", "", "D")), {}},
      {"only NCM texts are trimmed",
       Table(Row(" 01 ", "  8544 \t", " D  E ")),
       {{" 01 ", "8544", " D  E "}}},
      {"the description's first paragraph only",
       Table("<tr>" + Cell("1") + Cell("01") + Cell("A") +
             "<td><p class=\"Tabelajustificado\">D1</p><p class=\"Tabelajustificado\">D2</p></td>"
             "</tr>"),
       {{"01", "A", "D1"}}},
      {"a | inside a cell shifts the cells", Table(Row("01|x", "A", "D")), {{"01", "x", "A"}}},
      {"a | inside the description", Table(Row("01", "A", "D|E")), {{"01", "A", "D"}}},
      {"a % inside the NCM splits it",
       Table(Row("01", "A%B", "D")),
       {{"01", "A", "D"}, {"01", "B", "D"}}},
      {"a ® inside a text ends its paragraph",
       Table(Row("01®x", "A®B", "D®E")),
       {{"01", "A", "D"}, {"01", "B", "D"}}},
      {"a % inside CEST and description stays",
       Table(Row("0%1", "A", "50%")),
       {{"0%1", "A", "50%"}}},
      {"another class in the CEST and description cells",
       Table("<tr>" + Cell("1") + "<td><p class=\"Outra\">01</p></td>" + Cell("A") +
             "<td><p class=\"Outra\">D</p></td></tr>"),
       {{"01", "A", "D"}}},
      {"another class in the NCM cell becomes an NCM text",
       Table("<tr>" + Cell("1") + Cell("01") + "<td><p class=\"Outra\">A</p></td>" + Cell("D") +
             "</tr>"),
       {{"01", "utra", "D"}, {"01", "A", "D"}}},
      {"a missing </tr> runs on to the next one",
       Table("<tr>" + Cell("1") + Cell("01") + Cell("A") + Cell("D") + Row("02", "B", "E")),
       {{"01", "A", "D"}}},
      {"an unclosed <tr> ends its chunk's scan",
       "<table>" + testing::HeaderRow() + one + "<tr>" + Cell("9") + "</table>" +
           Table(Row("03", "C", "F")),
       {{"01.001.00", "8544.42.00", "Desc"}, {"03", "C", "F"}}},
      {"an unclosed <tr> at a chunk's start is no row, so the next row is row 0",
       "<tr>x©" + Row("01", "A", "D") + Row("02", "B", "E"),
       {{"02", "B", "E"}}},
      {"rows lacking cells 1 or 3 give empty texts",
       Table("<tr><td>0</td><td>x</td><td><p class=\"Tabelajustificado\">A</p></td></tr>"
             "<tr><td>0</td><td><p class=\"Tabelajustificado\">01</p></td><td><p "
             "class=\"Tabelajustificado\">B</p></td></tr>"),
       {{"", "A", ""}, {"01", "B", ""}}},
      {"a row of two cells gives nothing", Table("<tr>" + Cell("1") + Cell("01") + "</tr>"), {}},
      {"a © in the page cuts a chunk there",
       Table(one + Row("02", "A©", "D") + Row("03", "B", "E")),
       {{"01.001.00", "8544.42.00", "Desc"}, {"03", "B", "E"}}},
      {"</TABLE> does not end a chunk",
       Table(one + Row("02", "A</TABLE>", "D")),
       {{"01.001.00", "8544.42.00", "Desc"}, {"02", "A</TABLE>", "D"}}},
      {"</table> inside a row drops it",
       Table(one + Row("02", "A</table>", "D")),
       {{"01.001.00", "8544.42.00", "Desc"}}},
      {"a line break inside a cell joins the words",
       Table(Row("01", "85\r\n44", "Desc\r\nrição\rde\nx")),
       {{"01", "8544", "Descriçãodex"}}},
      {"line breaks inside the tags",
       Table(Row("01", "A<b\r\nr>B", "D") + "<t\r\nr>" + Cell("1") + Cell("02") + Cell("C") +
             Cell("E") + "</t\nr>"),
       {{"01", "A", "D"}, {"01", "B", "D"}, {"02", "C", "E"}}},
      {"colspan cells and spans",
       Table("<tr><td colspan=\"2\"><p class=\"Tabelajustificado\">01</p></td>" + Cell("A") +
             Cell("<span>D</span> <span>E</span>") + "</tr>"),
       {{"A", "D E", ""}}},
      {"page order across tables",
       Table(Row("02", "B", "x")) + "<p>text</p>" + Table(Row("01", "A", "y")),
       {{"02", "B", "x"}, {"01", "A", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so no item of the page before can be among the results.
    Leitura fast;
    EXPECT_EQ(fast.ItemsOf(c.page), c.want);
    // Both readings are compared with the written-out items and not merely with each other, so a
    // mistake they share would still show.
    EXPECT_EQ(ItemsByReference(c.page), c.want);
  }
}

// Tests the row step alone. For CEST and description it takes the text after the first ®, so a
// cell without the mark gives an empty text, and a missing cell 3 does the same; without cell 2
// there is no item at all.
TEST(ProcessarLinha, CellsAsGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    Items want;
  };
  // In the worked example "®A%B" loses its leading mark and is split at %, giving A and B, each
  // with CEST C and description D. "®" alone leaves nothing and gives no item, while "®®" leaves
  // one ®, which separates two empty texts and so gives two items. "A%B" has no mark and keeps its
  // first character; "xA®B" has one further on and loses the x.
  const Case cases[] = {
      {"the worked example", {"®7", "®C", "®A%B", "®D", ""}, {{"C", "A", "D"}, {"C", "B", "D"}}},
      {"no cells", {}, {}},
      {"only cell 0", {"®7"}, {}},
      {"no cell 3", {"", "®C", "®A"}, {{"C", "A", ""}}},
      {"cells without their mark", {"", "C", "A", "D"}, {{"", "A", ""}}},
      {"NCM without its leading mark", {"", "®C", "A%B", "®D"}, {{"C", "A", "D"}, {"C", "B", "D"}}},
      {"a lone mark", {"", "®C", "®", "®D"}, {}},
      {"two marks make two empty NCMs", {"", "®C", "®®", "®D"}, {{"C", "", "D"}, {"C", "", "D"}}},
      {"the first character goes when more marks follow",
       {"", "®C", "xA®B", "®D"},
       {{"C", "A", "D"}, {"C", "B", "D"}}},
      {"header in lower case", {"", "®cest", "®A", "®D"}, {}},
      {"header with an accent is data", {"", "®CÉST", "®A", "®D"}, {{"CÉST", "A", "D"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ItemsOfCells(c.cells), c.want);
  }
}

}  // namespace
}  // namespace rolvane
