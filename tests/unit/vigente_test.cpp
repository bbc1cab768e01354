// The table in force: fixture pages, one mark-up quirk each, read with the HTML parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/page_text.h"
#include "output/history_forms.h"
#include "platform/file_read.h"
#include "reading/leitura_cest.h"
#include "vigente/calendar_date.h"
#include "vigente/cell_text.h"
#include "vigente/leitura_vigente.h"
#include "vigente/note_parser.h"
#include "vigente/vigente_errors.h"
#include "vigente/warning_texts.h"

namespace rolvane {
namespace {

using Entry = std::array<std::string, 4>;  // CEST, NCM, Descricao, Segmento as UTF-8
using Entries = std::vector<Entry>;

// EXPECT_TRUE lets the test go on after a fixture fails to open: the name is logged and the result
// is an empty string, so a page comparison usually fails next. Binary mode keeps CR LF pairs and
// Windows-1252 bytes as they are on disk; the tests that compare encodings rely on that.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ROLVANE_VIGENTE_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The reader is the caller's, so a test can set its options before the call and look at its
// warnings after it. Each LerTexto starts the table anew: tests below read several pages with one
// reader and expect the last page's entries alone.
Entries Read(TLeituraVigente& leitura, const std::string& page) {
  leitura.LerTexto(Utf8ToText(page));
  Entries entries;
  for (const TEntrada& e : leitura.Entradas()) {
    entries.push_back(
        {TextToUtf8(e.CEST), TextToUtf8(e.NCM), TextToUtf8(e.Descricao), TextToUtf8(e.Segmento)});
  }
  return entries;
}

// Adds to Read the demand that the page gave no warnings, so a fixture read through here must have
// NCM cells the reading understands in full. A page meant to warn has to go through Read with a
// reader of the test's own.
Entries ReadFixture(const std::string& name) {
  TLeituraVigente leitura;
  Entries entries = Read(leitura, Fixture(name));
  EXPECT_TRUE(leitura.Avisos().empty()) << name;
  return entries;
}

// Turns a failure into its message so that a test can compare it with EXPECT_EQ. Catching
// ETabelaVigenteError alone is part of the check: an exception of another type leaves the function
// and fails the test. A page that reads without error gives "(no failure)", which no expected
// message can match by chance.
std::string FailureOf(const std::string& page, bool strict = false) {
  TLeituraVigente leitura;
  leitura.SetEstrito(strict);
  try {
    leitura.LerTexto(Utf8ToText(page));
  } catch (const ETabelaVigenteError& e) {
    return TextToUtf8(e.Message());
  }
  return "(no failure)";
}

// Holds the two readings against each other: on plain mark-up TLeituraVigente must find just what
// TLeituraCEST finds. Segments are left out of the comparison, as the page has no annex heading
// and each must be empty.
TEST(Vigente, PlainMarkupGivesTheDefaultReadingsItemsSortedByCestAndNcm) {
  const std::string page = Fixture("plain_markup.html");
  TLeituraCEST exata;
  exata.LerTexto(Utf8ToText(page));
  std::vector<std::array<std::string, 3>> expected;
  for (int32_t i = 0; i < exata.Itens().Count(); ++i) {
    const TRolvane& item = exata.Itens()[i];
    expected.push_back(
        {TextToUtf8(item.CEST()), TextToUtf8(item.NCM()), TextToUtf8(item.Descricao())});
  }
  // The default reading hands out its items in its own order, while the table in force comes
  // sorted, so the expected side is sorted before the comparison. The got side is left untouched,
  // since its order is under test too.
  std::sort(expected.begin(), expected.end());

  std::vector<std::array<std::string, 3>> got;
  for (const Entry& e : ReadFixture("plain_markup.html")) {
    EXPECT_EQ(e[3], "");
    got.push_back({e[0], e[1], e[2]});
  }
  // The fixed count keeps the test from passing when both readings find nothing: two empty lists
  // would be equal, and sorted as well.
  EXPECT_EQ(got.size(), 9U);
  // Sorted by CEST, then NCM, both ordinal: the same order as sorting the triples.
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(got, expected);
}

TEST(Vigente, EachFixtureGivesTheTableInForce) {
  const struct {
    const char* fixture;
    // In the order the reader must give: by CEST, then by NCM. The segment is the annex heading
    // that governs the row, and "" on pages that have none.
    Entries want;
  } cases[] = {
      {"current_and_prior_wording.html", {{"01.002.00", "3917", "Tubos e seus acessórios", ""}}},
      {"note_row_colspan.html",
       {{"01.003.00", "4009.42.10", "Mangueiras", ""},
        {"01.004.00", "4016.93.00", "Juntas de borracha", ""}}},
      {"revoked_item.html", {{"01.007.00", "4504.90.00", "Juntas de cortiça", ""}}},
      {"wrapped_description_entity_span.html",
       {{"01.001.00", "8421.39.20",
         "Catalisadores em colmeia cerâmica & metálica para conversão catalítica de gases de "
         "escape de veículos",
         ""},
        {"01.002.00", "3917", "Tubos e seus acessórios, de plásticos", ""}}},
      {"two_annexes_segments.html",
       {{"01.001.00", "8421.39.20", "Catalisadores", "ANEXO I - AUTOPEÇAS"},
        {"02.001.00", "2205", "Vermutes",
         "ANEXO II - BEBIDAS ALCOÓLICAS, EXCETO CERVEJA E CHOPE"}}},
      {"class_prefix.html",
       {{"01.001.00", "8421.39.20", "Catalisadores", ""},
        {"01.001.00", "8708.29.99", "Catalisadores", ""}}},
      {"council_shapes.html",
       {{"01.001.00", "8421.39.20", "Catalisadores em colmeia cerâmica & metálica",
         "ANEXO I - AUTOPEÇAS"},
        {"01.001.00", "8708.29.99", "Catalisadores em colmeia cerâmica & metálica",
         "ANEXO I - AUTOPEÇAS"},
        {"01.002.00", "3917", "Tubos e seus acessórios", "ANEXO I - AUTOPEÇAS"},
        {"02.001.00", "2205", "Vermutes & outros vinhos",
         "ANEXO II - BEBIDAS ALCOÓLICAS, EXCETO CERVEJA E CHOPE"},
        {"02.001.00", "2208.90.00", "Vermutes & outros vinhos",
         "ANEXO II - BEBIDAS ALCOÓLICAS, EXCETO CERVEJA E CHOPE"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadFixture(c.fixture), c.want) << c.fixture;
}

// Pins the wording of the reasons and of the two sentences built around them. MotivoEmPortugues
// matches the whole shape of an English message: "'x' is not a valid integer" lacks the final word
// "value" and so passes through unchanged, as does the empty reason.
TEST(Vigente, TheRulesMessagesAreSaidInPortuguese) {
  struct Case {
    const char* motivo;
    const char* want;
  };
  // The number inside the quotes is carried over as text and not parsed again, so it may be empty
  // or too large: 2147483648 is one more than a 32-bit signed integer holds and still appears in
  // the Portuguese sentence digit for digit.
  const Case cases[] = {
      {"'' is not a valid integer value", "'' não é um número inteiro válido"},
      {"'2147483648' is not a valid integer value", "'2147483648' não é um número inteiro válido"},
      // The reading's bound errors say themselves in Portuguese already.
      {"A faixa de NCM 1 a 999999999 dá 999999999 códigos",
       "A faixa de NCM 1 a 999999999 dá "
       "999999999 códigos"},
      // A shape the table does not know stays as it is, never half said.
      {"something else", "something else"},
      {"'x' is not a valid integer", "'x' is not a valid integer"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motivo);
    EXPECT_EQ(TextToUtf8(MotivoEmPortugues(Utf8ToText(c.motivo))), c.want);
  }
  // The same entry can end in either sentence. AvisoComoEscrito is the warning of the lenient
  // reading, which keeps the entry as written; FalhaDeExpansao is the error of the strict one.
  EXPECT_EQ(TextToUtf8(AvisoComoEscrito(u"01", u"Capítulo 1", MotivoNaoCodigo(u"xc"))),
            "CEST 01: a entrada NCM 'Capítulo 1' fica como escrita: dá 'xc', que não é um código "
            "NCM");
  EXPECT_EQ(TextToUtf8(FalhaDeExpansao(u"01", u"x", u"m")),
            "CEST 01: a entrada NCM 'x' não se expande: m");
}

// An NCM text that cannot be expanded must not cost the row its place in the table. Under
// 21.001.00 the readable 8504.40 comes out as a code and "Capítulo 84 (parte)" beside it as text;
// it sorts second because digits come before letters in ordinal order.
TEST(Vigente, UnreadableNcmEntriesStayAsWrittenWithOneWarningEach) {
  TLeituraVigente leitura;
  const Entries entries = Read(leitura, Fixture("unreadable_chapter.html"));
  const Entries want = {
      {"21.001.00", "8504.40", "Máquinas", ""},
      {"21.001.00", "Capítulo 84 (parte)", "Máquinas", ""},
      {"21.002.00", "Capítulo 40, exceto 4001", "Borracha", ""},
  };
  EXPECT_EQ(entries, want);
  // ASSERT stops the test here if the count is wrong, since the next lines index the list. There
  // is one warning per entry kept as text, in the order of the table.
  ASSERT_EQ(leitura.Avisos().size(), 2U);
  EXPECT_EQ(TextToUtf8(leitura.Avisos()[0]),
            "CEST 21.001.00: a entrada NCM 'Capítulo 84 (parte)' fica como escrita: '' não é "
            "um número inteiro válido");
  EXPECT_EQ(TextToUtf8(leitura.Avisos()[1]),
            "CEST 21.002.00: a entrada NCM 'Capítulo 40, exceto 4001' fica como escrita: dá 'xc', "
            "que não é um código NCM");
}

// The same page as in the lenient test above, where it gives two warnings. In strict mode the
// first of them, for 21.001.00, becomes the error, and 21.002.00 is not reached.
TEST(Vigente, StrictFailsAtTheFirstUnreadableEntry) {
  EXPECT_EQ(FailureOf(Fixture("unreadable_chapter.html"), true),
            "CEST 21.001.00: a entrada NCM 'Capítulo 84 (parte)' não se expande: '' não é um "
            "número inteiro válido");
  // Readable pages read the same in both.
  TLeituraVigente estrita;
  // Strictness may decide only what happens to an entry that cannot be read. On a page without
  // such entries both readers must agree on every field and on the order.
  estrita.SetEstrito(true);
  TLeituraVigente branda;
  EXPECT_EQ(Read(estrita, Fixture("council_shapes.html")),
            Read(branda, Fixture("council_shapes.html")));
}

// A page with no row in force is treated as a wrong or changed page, not as an empty table. Four
// ways lead to the one message: a table without data rows, no text at all, a row of three cells
// where four are needed, and a row whose only item reads "Revogado".
TEST(Vigente, APageWithoutARowInForceFails) {
  const std::string message =
      "A página não tem nenhuma linha da tabela CEST em vigor (ITEM, CEST, NCM/SH, DESCRIÇÃO)";
  EXPECT_EQ(FailureOf(Fixture("no_data_row.html")), message);
  EXPECT_EQ(FailureOf(""), message);
  EXPECT_EQ(FailureOf("<table><tr><td>1</td><td>01.001.00</td><td>8708</td></tr></table>"),
            message);
  EXPECT_EQ(FailureOf("<table><tr><td>1</td><td>01.001.00</td><td>8708</td>"
                      "<td>Revogado</td></tr></table>"),
            message);
  // A caller with its own guard gets the empty table.
  TLeituraVigente leitura;
  // With SetAceitaVazia the same fixture that failed above returns no entries and throws nothing.
  // LerPagina further down depends on this for reference dates on which no wording is in force.
  leitura.SetAceitaVazia(true);
  EXPECT_EQ(Read(leitura, Fixture("no_data_row.html")), Entries());
}

// DobrarEspacos turns each run of white space into one space and trims both ends. The no-break
// space U+00A0 and the em space U+2003 count as white space as well, so "\r\n\t" between two
// letters and U+2003 followed by a blank both end as a single space.
TEST(Vigente, TheCellTestsAndTheWhiteSpaceFold) {
  EXPECT_EQ(DobrarEspacos(u"\u00A0 a\r\n\tb\u2003 c  "), u"a b c");
  EXPECT_EQ(DobrarEspacos(u" \n "), u"");
  // PareceCEST wants exactly two, three and two digits with points between, so 1.001.00 and
  // 01.001.000 both fail. EhRevogado looks for "revogad" at the very start, in either case, which
  // covers Revogado and Revogada but not Revoga. A leading blank defeats it, so the text has to be
  // folded before it is tested.
  const struct {
    const char16_t* text;
    bool cest;
    bool revogado;
  } cases[] = {
      {u"01.001.00", true, false},     {u"1.001.00", false, false},  {u"01.001.000", false, false},
      {u"01,001.00", false, false},    {u"0a.001.00", false, false}, {u"Revogado", false, true},
      {u"REVOGADA pelo", false, true}, {u"revogad", false, true},    {u"Revoga", false, false},
      {u" Revogado", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PareceCEST(c.text), c.cest) << TextToUtf8(c.text);
    EXPECT_EQ(EhRevogado(c.text), c.revogado) << TextToUtf8(c.text);
  }
}

// The outer row has four cells too, but its second is "x", not a CEST, so only the inner row
// counts. The two paragraphs beside the inner table still become its segment, joined with " - ",
// and the <br> in the NCM cell separates two codes, hence two entries.
TEST(Vigente, LayoutTablesAndCellsWithoutRows) {
  // The whole table inside one cell of a layout table, the headings beside it.
  const std::string page =
      "<table><tr><td><p>ANEXO III</p><p>MEDICAMENTOS</p>"
      "<table><tr><td>1</td><td>13.001.00</td><td>3003<br>3004</td><td>Remédios</td></tr>"
      "</table><p>fim</p></td><td>x</td><td>y</td><td>z</td></tr></table>";
  TLeituraVigente leitura;
  const Entries want = {{"13.001.00", "3003", "Remédios", "ANEXO III - MEDICAMENTOS"},
                        {"13.001.00", "3004", "Remédios", "ANEXO III - MEDICAMENTOS"}};
  EXPECT_EQ(Read(leitura, page), want);
  // Cells without <tr>, and rows the parser closes itself.
  EXPECT_EQ(Read(leitura, "<table><td>1<td>13.001.00<td>3003<td>Remédios</table>"),
            Entries({{"13.001.00", "3003", "Remédios", ""}}));
  // Nothing is closed here, neither cells, rows nor the table itself. The last row must still be
  // delivered when the text ends, or item 13.002.00 would be lost.
  EXPECT_EQ(Read(leitura,
                 "<table><tr><td>1<td>13.001.00<td>3003<td>A<tr><td>2<td>13.002.00"
                 "<td>3004<td>B"),
            Entries({{"13.001.00", "3003", "A", ""}, {"13.002.00", "3004", "B", ""}}));
}

// A heading starts with ANEXO and a Roman number or ÚNICO, and takes the next paragraph as its
// title if it has none of its own. A wording note in brackets between the two is passed over,
// ANEXOS and ANEXO IMPORTANTE open no segment, and of two headings before a table the later one
// holds.
TEST(Vigente, HeadingsInOneParagraphAndNotesBeforeTheTable) {
  const std::string row =
      "<table><tr><td>1</td><td>17.001.00</td><td>1905</td><td>Pães</td></tr></table>";
  const struct {
    std::string before;
    std::string segmento;
  } cases[] = {
      {"<p>ANEXO XVII - PRODUTOS ALIMENTÍCIOS</p>", "ANEXO XVII - PRODUTOS ALIMENTÍCIOS"},
      {"<h2>ANEXO ÚNICO</h2><p>(Redação dada pelo Conv. 1/19)</p><p>PÃES</p>",
       "ANEXO ÚNICO - PÃES"},
      {"<p>ANEXO IV</p>", "ANEXO IV"},
      {"<p>ANEXOS</p><p>ANEXO IMPORTANTE</p>", ""},
      {"<p>ANEXO I</p><p>A</p><p>ANEXO II</p><p>B</p>", "ANEXO II - B"},
  };
  for (const auto& c : cases) {
    TLeituraVigente leitura;
    const Entries entries = Read(leitura, c.before + row);
    ASSERT_EQ(entries.size(), 1U) << c.before;
    EXPECT_EQ(entries[0][3], c.segmento) << c.before;
  }
}

// The script stands inside the CEST cell: were its text kept, the cell would read "01.001.00x()",
// fail PareceCEST and drop the row. The page text is already decoded when it reaches the parser,
// so the declared iso-8859-1 must not be applied again, or "Peças ©" would come out garbled.
TEST(Vigente, ScriptsStylesAndTheCharsetDeclarationAreNoText) {
  const std::string page =
      "<head><meta charset=\"iso-8859-1\"><style>td{}</style></head><table><tr><td>1</td>"
      "<td>01.001.00<script>x()</script></td><td>8708</td><td>Peças ©</td></tr></table>";
  TLeituraVigente leitura;
  EXPECT_EQ(Read(leitura, page), Entries({{"01.001.00", "8708", "Peças ©", ""}}));
}

// Damaged or extreme pages must end in one of the reader's own messages, not in a crash, a hang or
// a table cut short. FailureOf enforces the type of the error; the loop below also checks that the
// standard error stream stays empty.
TEST(Vigente, HostileInputEndsWithItemsOrAClearError) {
  // 5000 levels of <div> are five times the 1000 that the reader accepts. The nested tables below
  // reach the same limit by way of table, row and cell, the elements that the reader itself keeps
  // track of.
  std::string deep;
  for (int i = 0; i < 5000; ++i)
    deep += "<div>";
  std::string tables;
  for (int i = 0; i < 3000; ++i)
    tables += "<table><tr><td>";
  // Repeatable noise: 7919 is odd, so the product modulo 256 runs through all 256 byte values,
  // zero among them, before it starts over. The largest product, 19999 * 7919, is about 158
  // million and fits an int.
  std::string garbage;
  for (int i = 0; i < 20000; ++i)
    garbage += static_cast<char>((i * 7919) % 256);
  const std::string wide =
      "<table><tr><td>1</td><td>01.001.00</td><td>Capítulos 1 a 999999999</td><td>D</td>"
      "</tr></table>";
  const std::string tooDeep = "A página aninha a sua marcação em mais de 1000 níveis";
  const std::string noRow =
      "A página não tem nenhuma linha da tabela CEST em vigor (ITEM, CEST, NCM/SH, DESCRIÇÃO)";
  // The pages with zero bytes are built with an explicit length, since a string made from the bare
  // literal would end at the first zero: "<table\0<tr>\0<td>" is 16 bytes and would shrink to 6.
  // Anyone who edits such a literal must count its bytes again. The last page opens with a good
  // row and then nests too deeply: the whole reading fails and the row already seen is not
  // returned.
  const struct {
    std::string page;
    std::string failure;
  } cases[] = {
      {deep, tooDeep},
      {tables, tooDeep},
      {garbage, noRow},
      {std::string("<table\0<tr>\0<td>", 16), noRow},
      {std::string("\0\0\0<<\0\0\0l><td>", 14), noRow},
      {std::string("<\0?\0<table><tr><td>1</td><td>01.001.00</td>", 43), noRow},
      {"<table><tr><td class=\"" + std::string(100000, 'v') + "verde", noRow},
      {"<!-- <table><tr><td>1</td><td>01.001.00</td><td>8708</td><td>D</td>", noRow},
      {"<![CDATA[<table>]]><?pi <tr>?><td>&#0;&#xFFFFFFFF;&bogus;&", noRow},
      {"<table><tr><td>1</td><td>01.001.00</td><td>8708</td><td>D</td></tr></table>"
       "<table><tr><td>" +
           deep,
       tooDeep},
  };
  for (const auto& c : cases) {
    // The parser's own complaints never reach the error stream.
    testing::internal::CaptureStderr();
    EXPECT_EQ(FailureOf(c.page), c.failure) << c.page.substr(0, 60);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.page.substr(0, 60);
  }

  // The wide range stands apart from the cases above because it does not fail. Asked for 999999999
  // codes, the lenient reading refuses to expand the entry, keeps its text and gives one warning.
  // Only the start of the reason is checked here.
  TLeituraVigente leitura;
  EXPECT_EQ(Read(leitura, wide), Entries({{"01.001.00", "Capítulos 1 a 999999999", "D", ""}}));
  ASSERT_EQ(leitura.Avisos().size(), 1U);
  EXPECT_NE(TextToUtf8(leitura.Avisos()[0]).find("A faixa de NCM 1 a 999999999 dá"),
            std::string::npos);
}

// The texts joined by `separador`, in UTF-8.
template <typename Textos>
std::string Juntas(const Textos& textos, char separador) {
  std::string linha;
  bool primeiro = true;
  for (const TextView t : textos) {
    // A flag is used instead of asking whether linha is still empty, because the first field may
    // be empty itself. An achado without an item must give "|Redação original...|..." with its
    // leading separator, or the columns would shift by one.
    if (!primeiro)
      linha += separador;
    primeiro = false;
    linha += TextToUtf8(t);
  }
  return linha;
}

// A braced list has no type from which the template could deduce Textos, so calls such as
// Juntas({a, b}, ';') need this overload. The explicit template argument sends the call to the
// template; without it the function would call itself without end.
std::string Juntas(std::initializer_list<TextView> textos, char separador) {
  return Juntas<std::initializer_list<TextView>>(textos, separador);
}

// The reference date of the pattern fixtures: the day the November 2026 page was read.
TData Dia(int ano, unsigned mes, unsigned dia) {
  return TData{std::chrono::year(ano), std::chrono::month(mes), std::chrono::day(dia)};
}
// A fixed day, so that the expected statuses do not change with the clock. It lies before the
// 2027-12-01 start of the fixtures' coming wordings, which makes them futura, and before
// 2026-12-31, so items revoked from 2027 on still count as vigente.
const TData kReferencia = Dia(2026, 12, 21);

// The same page in the older class names of the 146/15 page, in Windows-1252.
std::string OlderClassesWindows1252(std::string page) {
  // Each class name is replaced wherever it occurs, style rules included. The charset declaration
  // changes along with the bytes, so the page made here does not contradict itself.
  const std::pair<std::string, std::string> nomes[] = {
      {"A8-2RemissaoAnt", "RemissoAnt"},
      {"A8-1Remissao", "Remisso"},
      {"A9-2Tabelajustificadoverde", "Tabelajustificadoverde"},
      {"A7-2Tabelajustificado", "Tabelajustificado"},
      {"A6-1Anexo", "Anexo"},
      {"charset=utf-8", "charset=windows-1252"},
  };
  for (const auto& [de, para] : nomes) {
    // The search resumes behind the replacement, so text just written is not examined again and
    // the loop moves forward on each turn.
    for (size_t at = page.find(de); at != std::string::npos; at = page.find(de, at + para.size()))
      page.replace(at, de.size(), para);
  }
  std::string bytes;
  // One byte per UTF-16 unit: "ã" takes two bytes in the UTF-8 fixture and becomes the single byte
  // E3 here. The result is no longer valid UTF-8 and has to be read with utf8 set to false, as the
  // caller does.
  for (const char16_t c : Utf8ToText(page))
    bytes += static_cast<char>(TextUnitToWindows1252(c));
  return bytes;
}

// What one reading gave, flattened to UTF-8 lines. A whole table then compares with one EXPECT_EQ,
// a mismatch prints readably, and the result can be used after the reader is gone.
struct Lida {
  std::vector<std::string> emVigor;    // "CEST;NCM;Descrição"
  std::vector<std::string> historico;  // "item|CEST|NCM|situação|início|fim|ato"
  TRelatorioLeitura relatorio;
};

// All options are set before LerBytes, which works out the statuses against the reference date
// while it reads. An empty table is accepted because some dates leave no wording in force. The
// reading is lenient, so doubtful notes land in the report instead of ending the test.
Lida LerPagina(const std::string& bytes, bool utf8, TData referencia = kReferencia) {
  TLeituraVigente leitura;
  leitura.SetReferencia(referencia);
  leitura.SetAceitaVazia(true);
  // The page's bytes, as both programs read them: a Windows-1252 page turned into UTF-8 in
  // its own buffer.
  platform::ByteBuffer buffer;
  buffer.Append(bytes);
  leitura.LerBytes(buffer, utf8);
  Lida lida;
  for (const TEntrada& e : leitura.Entradas())
    lida.emVigor.push_back(Juntas({e.CEST, e.NCM, e.Descricao}, ';'));
  for (const TLinhaHistorico& l : leitura.Historico()) {
    lida.historico.push_back(
        Juntas({l.Item, l.CEST, l.NCM, l.Situacao, l.Inicio, l.Fim, l.Ato}, '|'));
  }
  lida.relatorio = leitura.Relatorio();
  return lida;
}

using Linhas = std::vector<std::string>;

// Each fixture is a page with one habit of the council's notes, read twice: as it is, and
// rewritten with the older class names in Windows-1252. Both must give the same table and the same
// history, so neither the class names nor the encoding may influence how a note is understood.
TEST(Vigente, EachPatternGivesTheTableInForceAndTheHistoryInOldAndNewMarkUp) {
  const struct {
    const char* fixture;
    // Only wordings in force on kReferencia. A repeated row counts once, an empty NCM cell still
    // gives an entry with nothing between its two semicolons, and in anexo_xxvii_apart.html item
    // 17.046.00 stays out of this list although the history calls it vigente.
    Linhas emVigor;
    // Every wording with the span its notes give. Where a wording has no end of its own, the next
    // one supplies it as the eve of its start: a start on 2024-06-01 ends the prior wording on
    // 2024-05-31, and one on 2027-12-01 ends the current on 2027-11-30. A revocation from 01.01.27
    // gives the end 2026-12-31 in the same way. A sem_efeitos row may keep its start date and is
    // still never in force.
    Linhas historico;
  } cases[] = {
      {"prior_wording_in_ordinary_colour.html",
       {"17.002.01;1905.90.90;Biscoitos e bolachas"},
       {"2.1|17.002.01|1905.90.90|vigente|2024-06-01||Conv. ICMS 66/22",
        "2.1|17.002.01|1905.90.90|anterior||2024-05-31|"}},
      {"item_added_with_future_effect.html",
       {"17.001.00;1704.90.10;Chocolate branco"},
       {"1.0|17.001.00|1704.90.10|vigente|||",
        "14.0|17.014.00|1806.31.10|futura|2027-12-01||Conv. ICMS 107/26"}},
      {"future_wording_keeps_green_in_force.html",
       {"17.003.00;1806.32.10;Chocolate em barras"},
       {"3.0|17.003.00|1806.32|futura|2027-12-01||Conv. ICMS 107/26",
        "3.0|17.003.00|1806.32.10|vigente|2021-06-01|2027-11-30|Conv. ICMS 53/21"}},
      {"sem_efeitos_in_ordinary_colour.html",
       {"17.005.00;1901.20.00;Misturas para bolos"},
       {"5.0|17.005.00|1901.20.00|vigente|||",
        "5.1|17.005.01|1901.90.90|sem_efeitos|||Conv. ICMS 28/22",
        "5.2|17.005.02|1901.10|sem_efeitos|2022-04-01||Conv. ICMS 30/22"}},
      {"repeated_row.html",
       {"17.006.00;1902.19.00;Massas alimentícias", "17.006.01;1902.30.00;Massas instantâneas"},
       {"6.0|17.006.00|1902.19.00|vigente|||", "6.1|17.006.01|1902.30.00|vigente|||"}},
      {"cest_cell_with_note.html",
       {"17.007.00;1902.1;Massas recheadas"},
       {"7.0|17.007.00|1902.1|vigente|2019-05-01||Conv. ICMS 25/19",
        "7.1|17.007.01|1902.20.00|futura|2027-12-01||Conv. ICMS 107/26"}},
      {"empty_ncm_cell.html",
       {"01.001.00;8421.39.20;Catalisadores",
        "01.999.00;;Outras peças, partes e acessórios para veículos automotores não relacionados "
        "neste anexo"},
       {"1.0|01.001.00|8421.39.20|vigente|||", "999.0|01.999.00||vigente|||"}},
      {"anexo_xxvii_apart.html",
       {"17.001.00;1704.90.10;Chocolate branco"},
       {"1.0|17.001.00|1704.90.10|vigente|||", "1.0|17.001.00|1704.90.10|vigente|||",
        "2.0|17.046.00|1905.90.10|vigente|||"}},
      {"revoked_items_with_dates.html",
       {"17.009.00;1905.31.00;Biscoitos doces", "17.009.01;1905.32.00;Waffles",
        "17.009.02;1905.40.00;Torradas"},
       {"8.0|17.008.00|1904.10.00|revogada||2023-05-31|",
        "9.0|17.009.00|1905.31.00|vigente||2026-12-31|",
        "9.1|17.009.01|1905.32.00|vigente||2026-12-31|", "9.2|17.009.02|1905.40.00|vigente|||"}},
      // Revoked, then given again: the revocation ends the wording before it, not the new one.
      {"item_given_again_after_revocation.html",
       {"17.005.00;1901.20.00;Misturas e pastas para bolos"},
       {"5.0|17.005.00|1901.20.00|vigente|2025-03-01||Conv. ICMS 19/25",
        "5.0|17.005.00|1901.20.00|revogada||2023-05-31|"}},
      {"note_naming_another_item.html",
       {"17.011.00;2008.11.00;Amendoins e castanhas tostados"},
       {"11.0|17.011.00|2008.11.00|vigente|2022-08-01||Conv. ICMS 66/22",
        "11.0|17.011.00|2008.11.00|anterior||2022-07-31|"}},
      {"notes_naming_several_items.html",
       {"17.014.00;1806.31.10;Bombons", "17.021.01;0402.10.10;Leite em pó",
        "17.021.02;0402.21.10;Leite em pó integral", "17.021.04;0402.29.10;Leite em pó adoçado",
        "17.022.01;0403.20.00;Iogurte", "17.022.02;0403.90.00;Coalhada",
        "17.022.03;0404.10.00;Soro de leite"},
       {"14.0|17.014.00|1806.31.10|vigente|2020-03-01||Conv. ICMS 5/20",
        "21.1|17.021.01|0402.10|futura|2027-12-01||Conv. ICMS 107/26",
        "21.1|17.021.01|0402.10.10|vigente|2021-06-01|2027-11-30|Conv. ICMS 53/21",
        "21.2|17.021.02|0402.21|futura|2027-12-01||Conv. ICMS 107/26",
        "21.2|17.021.02|0402.21.10|vigente|2021-06-01|2027-11-30|Conv. ICMS 53/21",
        "21.4|17.021.04|0402.29|futura|2027-12-01||Conv. ICMS 107/26",
        "21.4|17.021.04|0402.29.10|vigente|2021-06-01|2027-11-30|Conv. ICMS 53/21",
        "22.1|17.022.01|0403.20.00|vigente|2022-09-01||Conv. ICMS 66/22",
        "22.2|17.022.02|0403.90.00|vigente|2022-09-01||Conv. ICMS 66/22",
        "22.3|17.022.03|0404.10.00|vigente|2022-09-01||Conv. ICMS 66/22"}},
      {"replaced_without_end_date.html",
       {"17.004.00;1806.90.00;Chocolates e outras preparações com cacau"},
       {"4.0|17.004.00|1806.90.00|vigente|2021-06-01||Conv. ICMS 53/21",
        "4.0|17.004.00|1806.90.00|anterior||2021-05-31|"}},
      {"one_cell_note_without_class.html",
       {"17.002.00;1905.31.00;Biscoitos"},
       {"2.0|17.002.00|1905.31.00|futura|2027-12-01||Conv. ICMS 107/26",
        "2.0|17.002.00|1905.31.00|vigente||2027-11-30|"}},
      {"loose_note_paragraphs.html",
       {"17.001.00;1704.90.10;Chocolate branco", "17.002.00;1905.31.00;Biscoitos e bolachas"},
       {"1.0|17.001.00|1704.90.10|vigente|||",
        "2.0|17.002.00|1905.31.00|vigente|2022-06-01||Conv. ICMS 66/22",
        "2.0|17.002.00|1905.31.00|anterior||2022-05-31|"}},
  };
  for (const auto& c : cases) {
    const std::string page = Fixture(c.fixture);
    const Lida nova = LerPagina(page, true);
    EXPECT_EQ(nova.emVigor, c.emVigor) << c.fixture;
    EXPECT_EQ(nova.historico, c.historico) << c.fixture;
    // The expected values are the very ones used for the first reading, so a difference here
    // points at the class names or at the decoding and not at the rules for dates.
    const Lida antiga = LerPagina(OlderClassesWindows1252(page), false);
    EXPECT_EQ(antiga.emVigor, c.emVigor) << c.fixture << " in the older classes, Windows-1252";
    EXPECT_EQ(antiga.historico, c.historico) << c.fixture << " in the older classes, Windows-1252";
  }
}

// The report collects what looks wrong on the page while the table is still read. Each check
// states item, quoted text and reason, and the clean fixture further down must produce no finding,
// so that the reader does not cry wolf.
TEST(Vigente, TheReportNamesTheCouncilsSlips) {
  const auto texto = [](const std::vector<TAchado>& achados) {
    Linhas linhas;
    for (const TAchado& a : achados)
      linhas.push_back(Juntas({a.Item, a.Texto, a.Motivo}, '|'));
    return linhas;
  };
  const Lida anterior = LerPagina(Fixture("prior_wording_in_ordinary_colour.html"), true);
  EXPECT_EQ(texto(anterior.relatorio.AnterioresComoAtuais),
            Linhas({"2.1|Biscoitos|redação anterior impressa na cor das atuais"}));
  // Avisos() of the report is a number, unlike Avisos() of the reader, which lists the NCM
  // warnings. One slip on the page must count once and not show up under a second heading as well.
  EXPECT_EQ(anterior.relatorio.Avisos(), 1U);

  const Lida repetida = LerPagina(Fixture("repeated_row.html"), true);
  EXPECT_EQ(texto(repetida.relatorio.LinhasRepetidas),
            Linhas({"6.0|6.0 | 17.006.00 | 1902.19.00 | Massas alimentícias|linha repetida logo "
                    "abaixo de si mesma"}));

  // The note names item 10.0 but stands over the row of 11.0. The slip is reported, and the note
  // still dates the row under it: the pattern test above expects 11.0 in force from 2022-08-01 and
  // its prior wording to end on 2022-07-31.
  const Lida outro = LerPagina(Fixture("note_naming_another_item.html"), true);
  EXPECT_EQ(texto(outro.relatorio.NotasDeOutroItem),
            Linhas({"11.0|Nova redação dada ao item 10.0 pelo Conv. ICMS 66/22, efeitos a partir "
                    "de 01.08.22.|a nota nomeia outro item que a linha abaixo"}));

  // A note row with cells of its own: their codes are no notes; the note itself has no row
  // under it.
  const Lida celulas = LerPagina(Fixture("note_row_colspan.html"), true);
  EXPECT_EQ(texto(celulas.relatorio.NotasSemItem),
            Linhas({"|Redação original, efeitos até 31.05.21.|nota sem linha abaixo dela"}));

  // Counted by status; the slips of clean fixtures are none.
  const Lida limpa = LerPagina(Fixture("notes_naming_several_items.html"), true);
  EXPECT_EQ(limpa.relatorio.Avisos(), 0U);
  // The counts have a fixed order. The first is vigente, here the seven items 14.0, 21.1, 21.2,
  // 21.4, 22.1, 22.2 and 22.3; the second is futura, the three wordings that start on 2027-12-01.
  EXPECT_EQ(limpa.relatorio.PorSituacao, (std::array<size_t, kSituacoes>{7, 3, 0, 0, 0}));
  EXPECT_EQ(DataISO(limpa.relatorio.Referencia), "2026-12-21");

  // A note with no row under it, one before a table's header, and a revocation of an item
  // the annex does not have.
  const std::string row =
      "<tr><td>1.0</td><td>17.001.00</td><td>1704.90.10</td><td>Chocolate</td></tr>";
  const Lida soltas = LerPagina(
      "<p>ANEXO XVII</p><table><tr><td colspan=4><p class=\"A8-1Remissao\">Acrescido o Anexo "
      "pelo Conv. ICMS 1/19, efeitos a partir de 01.02.19.</p></td></tr><tr><td>ITEM</td><td>"
      "CEST</td><td>NCM/SH</td><td>DESCRIÇÃO</td></tr>" +
          row +
          "<tr><td colspan=4><p class=\"A8-1Remissao\">Revogado o item 30.0 pelo Conv. ICMS "
          "5/24, efeitos a partir de 01.03.24.</p></td></tr><tr><td colspan=4><p "
          "class=\"A8-1Remissao\">Redação original, efeitos até 31.05.24.</p></td></tr>"
          "</table>",
      true);
  // The revocation of item 30.0 comes last in the findings although it stands before the other
  // loose note on the page. Whether an annex has an item can be told only once its rows are known,
  // so this finding follows those that the notes' places alone decide.
  EXPECT_EQ(texto(soltas.relatorio.NotasSemItem),
            Linhas({"|Acrescido o Anexo pelo Conv. ICMS 1/19, efeitos a partir de 01.02.19.|nota "
                    "antes do cabeçalho de uma tabela",
                    "|Redação original, efeitos até 31.05.24.|nota sem linha abaixo dela",
                    "|Revogado o item 30.0 pelo Conv. ICMS 5/24, efeitos a partir de 01.03.24.|"
                    "revoga um item que o anexo não tem"}));
  // None of the three loose notes may touch the row between them: the item keeps its place in
  // force, with no date taken from the annex note or from the revocation.
  EXPECT_EQ(soltas.emVigor, Linhas({"17.001.00;1704.90.10;Chocolate"}));
}

// The same pages on other days. Starts and ends are both inclusive: a wording counts on its first
// day and on its last, and the change falls between the two. On 2021-05-31 neither wording of
// 17.003.00 has begun, so the table is empty, which LerPagina allows.
TEST(Vigente, TheReferenceDateDecidesEachStatus) {
  const struct {
    const char* fixture;
    TData referencia;
    Linhas emVigor;
  } cases[] = {
      // The day before a new wording starts, and the day it does.
      {"future_wording_keeps_green_in_force.html",
       Dia(2027, 11, 30),
       {"17.003.00;1806.32.10;Chocolate em barras"}},
      {"future_wording_keeps_green_in_force.html",
       Dia(2027, 12, 1),
       {"17.003.00;1806.32;Chocolate em barras, tabletes e blocos"}},
      // Before its first note's date, a wording is not yet in force.
      {"future_wording_keeps_green_in_force.html", Dia(2021, 5, 31), {}},
      // A revocation from 01.01.27: in force on its eve, revoked on its day.
      {"revoked_items_with_dates.html",
       Dia(2026, 12, 31),
       {"17.009.00;1905.31.00;Biscoitos doces", "17.009.01;1905.32.00;Waffles",
        "17.009.02;1905.40.00;Torradas"}},
      {"revoked_items_with_dates.html", Dia(2027, 1, 1), {"17.009.02;1905.40.00;Torradas"}},
      {"revoked_items_with_dates.html",
       Dia(2023, 5, 31),
       {"17.008.00;1904.10.00;Cereais em flocos", "17.009.00;1905.31.00;Biscoitos doces",
        "17.009.01;1905.32.00;Waffles", "17.009.02;1905.40.00;Torradas"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LerPagina(Fixture(c.fixture), true, c.referencia).emVigor, c.emVigor)
        << c.fixture << " on " << DataISO(c.referencia);
  }
  // Only the status moves with the reference date. On 2026-12-21 the same line reads vigente with
  // the end 2026-12-31; on 2027-01-01 it reads revogada with that end unchanged.
  const Lida revogada = LerPagina(Fixture("revoked_items_with_dates.html"), true, Dia(2027, 1, 1));
  EXPECT_EQ(revogada.historico[1], "9.0|17.009.00|1905.31.00|revogada||2026-12-31|");
}

// LerNota on its own, without a page around it. What a note does not say stays empty, and the
// forms of an act come out as one: "Convênio ICMS 53/2021", "CONVÊNIO ICMS 107/26" and "Conv ICMS
// 5/20" all take the shape "Conv. ICMS n/yy".
TEST(Vigente, NotesReadTheirKindItemsDatesAndAct) {
  // Writes the items as a short list so that ranges can be compared as text: "5.2 a 5.5" is one
  // range and gives "5.2-5.5", while "21.1, 21.2 e 21.4" is three ranges of one item each and
  // gives "21.1,21.2,21.4". 21.3 must not slip in.
  const auto itens = [](const TNota& nota) {
    std::string texto;
    for (const TFaixaItens& f : nota.Itens) {
      texto += texto.empty() ? "" : ",";
      texto += TextToUtf8(TextoDoItem(f.De));
      if (f.Ate != f.De) {
        texto += '-';
        texto += TextToUtf8(TextoDoItem(f.Ate));
      }
    }
    return texto;
  };
  // The kind follows from the words and the dates stand apart from it. "1º.01.27" is the first of
  // January 2027, the impossible 31.02.19 gives no date without spoiling the rest of the note, and
  // the misspelt "sem feitos" still sets semEfeitos. A note that only mentions items is
  // Desconhecida, yet its items are read.
  const struct {
    const char* nota;
    TTipoNota tipo;
    bool semEfeitos;
    const char* itens;
    const char* inicio;
    const char* fim;
    const char* ato;
  } cases[] = {
      {"Nova redação dada ao item 42 pelo Conv. ICMS 66/22, efeitos a partir de 01.06.22.",
       TTipoNota::NovaRedacao, false, "42.0", "2022-06-01", "", "Conv. ICMS 66/22"},
      {"Redação original, efeitos até 31.05.24.", TTipoNota::FimDeRedacao, false, "", "",
       "2024-05-31", ""},
      {"Redação anterior dada ao item 3.0 pelo Convênio ICMS 53/2021, efeitos de 01.06.21 a "
       "30.11.2027.",
       TTipoNota::FimDeRedacao, false, "3.0", "2021-06-01", "2027-11-30", "Conv. ICMS 53/21"},
      {"Revogados os itens 5.2 a 5.5 pelo CONVÊNIO ICMS 107/26, efeitos a partir de 1º.01.27.",
       TTipoNota::Revogacao, false, "5.2-5.5", "2027-01-01", "", "Conv. ICMS 107/26"},
      {"Acrescido o item14 pelo Conv ICMS 5/20, efeitos a partir de 01.03.20",
       TTipoNota::NovaRedacao, false, "14.0", "2020-03-01", "", "Conv. ICMS 5/20"},
      {"Nova redação dada aos itens 21.1, 21.2 e 21.4 pelo Conv. ICMS 7/26, sem feitos.",
       TTipoNota::NovaRedacao, true, "21.1,21.2,21.4", "", "", "Conv. ICMS 7/26"},
      {"Redação acrescida pelo Conv. ICMS 1/19, efeitos a partir de 31.02.19.",
       TTipoNota::NovaRedacao, false, "", "", "", "Conv. ICMS 1/19"},
      {"Itens 1.1 e 11 conforme o Conv. ICMS 8/20", TTipoNota::Desconhecida, false, "1.1,11.0", "",
       "", "Conv. ICMS 8/20"},
      {"Redação anterior dada pelo Conv. ICMS 28/22, sem efeitos.", TTipoNota::FimDeRedacao, true,
       "", "", "", "Conv. ICMS 28/22"},
      {"", TTipoNota::Desconhecida, false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    const TNota nota = LerNota(Utf8ToText(c.nota));
    EXPECT_EQ(nota.Tipo, c.tipo) << c.nota;
    EXPECT_EQ(nota.SemEfeitos, c.semEfeitos) << c.nota;
    EXPECT_EQ(itens(nota), c.itens) << c.nota;
    // A missing date must be written as "", the same form it has in the history, so a note without
    // a start and one whose start is no real day look alike here.
    EXPECT_EQ(TextToUtf8(DataISOTexto(nota.Inicio)), c.inicio) << c.nota;
    EXPECT_EQ(TextToUtf8(DataISOTexto(nota.Fim)), c.fim) << c.nota;
    EXPECT_EQ(TextToUtf8(nota.Ato), c.ato) << c.nota;
  }
}

// Both ends of a span must be found whatever stands around them: with or without "de", joined by
// "a" or "até", years of two or four digits. A point after the first date, as in "01.06.21. a
// 31.08.24", must not be taken for the end of the sentence, or the end date would be lost.
TEST(Vigente, SpansInEveryFormTheCouncilWrites) {
  const struct {
    const char* nota;
    const char* inicio;
    const char* fim;
  } cases[] = {
      {"Redação anterior dada ao item 5.0 pelo Conv. ICMS 150/20, efeitos de 01.06.21 a 31.08.24.",
       "2021-06-01", "2024-08-31"},
      {"Redação anterior dada ao item 5.0 pelo Conv. ICMS 150/20, efeitos 01.06.21. a 31.08.24.",
       "2021-06-01", "2024-08-31"},
      {"Redação anterior dada ao item 5.0 pelo Conv. ICMS 150/20, efeitos 01.06.21 a 31.08.24",
       "2021-06-01", "2024-08-31"},
      {"Redação anterior, efeitos de 01.06.2021 até 31.08.2024.", "2021-06-01", "2024-08-31"},
      {"Redação anterior, efeitos 01.06.2021. até 31.08.2024.", "2021-06-01", "2024-08-31"},
      {"Redação anterior, efeitos de 01.06.21. até 31.08.24", "2021-06-01", "2024-08-31"},
      {"Redação anterior, efeitos 1º.06.21 a 31.08.2024.", "2021-06-01", "2024-08-31"},
      {"Nova redação dada ao item 5.0, efeitos a partir de 01.09.24.", "2024-09-01", ""},
      {"Nova redação dada ao item 5.0, efeitos a partir de 01.09.2024", "2024-09-01", ""},
      {"Redação original, efeitos até 31.05.21.", "", "2021-05-31"},
      {"Redação original, efeitos até 31.05.2021", "", "2021-05-31"},
      {"Acrescido o item 9.0, efeitos a partir de 01.09.24. a 30.09.24.", "2024-09-01",
       "2024-09-30"},
  };
  for (const auto& c : cases) {
    const TNota nota = LerNota(Utf8ToText(c.nota));
    EXPECT_EQ(TextToUtf8(DataISOTexto(nota.Inicio)), c.inicio) << c.nota;
    EXPECT_EQ(TextToUtf8(DataISOTexto(nota.Fim)), c.fim) << c.nota;
  }

  // Anexo IV's item 5.0 in three wordings: on each day one of them, and one text for its pair.
  const std::string page = Fixture("span_without_de.html");
  // The days lie in the three spans and on both sides of the last change: 2024-08-31 still has the
  // second wording, 2024-09-01 the third. If the span of the middle wording were misread, two
  // texts would be in force at once or the wrong one would win.
  const struct {
    TData dia;
    const char* emVigor;
  } dias[] = {
      {Dia(2021, 3, 1), "03.005.00;2202.10.00;Refrigerante em garrafa"},
      {Dia(2021, 6, 2), "03.005.00;2202.10.00;Refrigerantes"},
      {Dia(2024, 8, 31), "03.005.00;2202.10.00;Refrigerantes"},
      {Dia(2024, 9, 1), "03.005.00;2202.10.00;Refrigerante"},
  };
  for (const auto& d : dias) {
    const Lida lida = LerPagina(page, true, d.dia);
    EXPECT_EQ(lida.emVigor, Linhas({d.emVigor})) << DataISO(d.dia);
    // All three wordings share the pair 03.005.00 and 2202.10.00. A finding here would mean that
    // two of them were held in force on the same day.
    EXPECT_TRUE(lida.relatorio.ParesComTextosDiferentes.empty()) << DataISO(d.dia);
  }
}

// Two items changed by the same acts, their notes naming both: above all the current
// wordings and all the prior ones, or above each item's first current and prior wording.
TEST(Vigente, NotesNamingSeveralItemsGovernTheirRowsInEitherLayout) {
  // One expected history for both layouts: where the rows and notes stand on the page may differ,
  // but each item must end with the same two spans and acts. The start on 2024-09-01 meets the
  // prior end on 2024-08-31 without a gap or an overlap.
  const Linhas historico = {
      "5.0|03.005.00|2202.10.00|vigente|2024-09-01||Conv. ICMS 80/24",
      "5.0|03.005.00|2202.10.00|anterior|2021-06-01|2024-08-31|Conv. ICMS 150/20",
      "6.0|03.006.00|2202.10.00|vigente|2024-09-01||Conv. ICMS 80/24",
      "6.0|03.006.00|2202.10.00|anterior|2021-06-01|2024-08-31|Conv. ICMS 150/20",
  };
  for (const char* layout :
       {"notes_naming_two_items_grouped.html", "notes_naming_two_items_by_item.html"}) {
    const Lida lida = LerPagina(Fixture(layout), true);
    EXPECT_EQ(lida.historico, historico) << layout;
    EXPECT_EQ(lida.emVigor,
              Linhas({"03.005.00;2202.10.00;Refrigerante", "03.006.00;2202.10.00;Cerveja"}))
        << layout;
    // A note that names items 5.0 and 6.0 must not be reported for standing above a row of only
    // one of them, nor for governing rows further down.
    EXPECT_EQ(lida.relatorio.Avisos(), 0U) << layout;
  }
}

// An item is a number with at most one further part, and a missing part counts as zero: "42" and
// "42.0" are the same key, while "1.1" and "11" differ. A closing point and a glued "item" are
// tolerated; a third part or a number too large gives no key.
TEST(Vigente, ItemNumbersAndDates) {
  const struct {
    const char* texto;
    const char* item;  // "" for none
  } itens[] = {{"42", "42.0"},    {"42.0", "42.0"},   {"1.1", "1.1"}, {"11", "11.0"},
               {"14.1.", "14.1"}, {"item14", "14.0"}, {"abc", ""},    {"1.1.1", ""},
               {"", ""},          {"9999999", ""}};
  for (const auto& c : itens) {
    const auto item = LerChaveItem(Utf8ToText(c.texto));
    EXPECT_EQ(item ? TextToUtf8(TextoDoItem(*item)) : "", c.item) << c.texto;
  }
  EXPECT_NE(LerChaveItem(u"1.1"), LerChaveItem(u"11"));

  // The date must have the exact form of four, two and two digits and be a real day: 2028-02-29
  // exists, 2026-02-29 does not. Text left over after the day is refused as well.
  const struct {
    const char* texto;
    bool valida;
  } datas[] = {{"2026-12-21", true},   {"2028-02-29", true}, {"2026-02-29", false},
               {"2026-13-01", false},  {"26-12-21", false},  {"2026-1-01", false},
               {"2026-12-21x", false}, {"", false}};
  for (const auto& c : datas) {
    const auto data = LerDataISO(c.texto);
    EXPECT_EQ(data.has_value(), c.valida) << c.texto;
    if (data) {
      // A date that was accepted must be written back just as it was given, so LerDataISO and
      // DataISO are each other's inverse.
      EXPECT_EQ(DataISO(*data), c.texto);
    }
  }

  // Brasília is three hours behind UTC: 02:59 UTC is still the day before there.
  using std::chrono::hours;
  using std::chrono::minutes;
  // Midnight UTC as the day begins. Two hours and 59 minutes later it is 23:59 of the 21st in
  // Brasília, and one minute after that the 22nd begins there too.
  const auto meiaNoiteUTC = std::chrono::sys_days(Dia(2026, 12, 22));
  EXPECT_EQ(DiaEmBrasilia(meiaNoiteUTC + hours(2) + minutes(59)), Dia(2026, 12, 21));
  EXPECT_EQ(DiaEmBrasilia(meiaNoiteUTC + hours(3)), Dia(2026, 12, 22));
}

// The two readers have different default pages on purpose, and a change to one must not carry over
// to the other. A freshly built reader already knows its address, so nothing is fetched here.
TEST(Vigente, TheDefaultPageIsConvention142Of2018AndTheExactReadingKeepsItsOwn) {
  EXPECT_EQ(TLeituraVigente().URL(),
            u"https://www.confaz.fazenda.gov.br/legislacao/convenios/2018/CV142_18");
  EXPECT_EQ(TLeituraCEST().URL(),
            u"https://www.confaz.fazenda.gov.br/legislacao/convenios/2015/cv146_15");
}

// The note names item 2.0 but says neither that a wording is new, nor that it ended, nor that it
// was revoked. Strict mode stops, as the item's dates could depend on it; the lenient reading
// leaves the row in force and lists the note in the report with its reason.
TEST(Vigente, StrictFailsOnANoteOfNoKnownKindThatNamesAnItem) {
  const std::string page =
      "<table><tr><td colspan=4><p class=\"A8-1Remissao\">Ver o item 2.0 no Ajuste 3/19</p></td>"
      "</tr><tr><td>2.0</td><td>17.002.00</td><td>1905</td><td>Biscoitos</td></tr></table>";
  EXPECT_EQ(FailureOf(page, true),
            "Uma nota de tipo desconhecido nomeia um item: 'Ver o item 2.0 no Ajuste 3/19'");
  const Lida lida = LerPagina(page, true);
  EXPECT_EQ(lida.emVigor, Linhas({"17.002.00;1905;Biscoitos"}));
  ASSERT_EQ(lida.relatorio.NotasSemItem.size(), 1U);
  EXPECT_EQ(TextToUtf8(lida.relatorio.NotasSemItem[0].Motivo), "nota que a leitura não entende");
}

TEST(Vigente, TheNovember2026PageGivesTheTableAndHistoryWrittenOut) {
  // Cuts a fixture into lines at the line feed. A final line feed adds no empty line, and a
  // carriage return would stay at the end of its line and break the comparison, so the two files
  // must be stored with plain line feeds.
  const auto linhas = [](const std::string& texto) {
    Linhas l;
    std::istringstream in(texto);
    for (std::string linha; std::getline(in, linha);)
      l.push_back(linha);
    return l;
  };
  const Linhas emVigor = linhas(Fixture("november_2026_page.in_force.csv"));
  const Linhas historico = linhas(Fixture("november_2026_page.history.csv"));
  // Both files hold the same page, so one set of expected lines and counts serves them; the second
  // has the older class names and Windows-1252 bytes. It was stored as a file of its own and does
  // not pass through OlderClassesWindows1252.
  for (const auto& [fixture, utf8] :
       {std::pair{"november_2026_page.html", true},
        std::pair{"november_2026_page_older_classes_1252.html", false}}) {
    // Unlike LerPagina, this reader does not accept an empty table, so a page in which no row is
    // recognised fails at once with the reader's message.
    TLeituraVigente leitura;
    leitura.SetReferencia(kReferencia);
    leitura.LerTexto(PageText(Fixture(fixture), utf8));
    Linhas vigor;
    for (const TEntrada& e : leitura.Entradas())
      vigor.push_back(Juntas({e.CEST, e.NCM, e.Descricao}, ';'));
    EXPECT_EQ(vigor, emVigor) << fixture;
    Linhas hist;
    for (const TLinhaHistorico& l : leitura.Historico()) {
      hist.push_back(Juntas(CamposDe(l), ';'));
    }
    EXPECT_EQ(hist, historico) << fixture;
    const TRelatorioLeitura& r = leitura.Relatorio();
    EXPECT_EQ(r.PorSituacao, (std::array<size_t, kSituacoes>{13, 2, 3, 1, 1})) << fixture;
    EXPECT_EQ(r.NotasSemItem.size(), 1U);
    EXPECT_EQ(r.AnterioresComoAtuais.size(), 1U);
    EXPECT_EQ(r.NotasDeOutroItem.size(), 1U);
    EXPECT_EQ(r.LinhasRepetidas.size(), 1U);
    // The sizes are asserted before the first element is used, because reading from an empty list
    // would end the whole test program instead of failing this test.
    ASSERT_EQ(r.ParesComTextosDiferentes.size(), 1U);
    EXPECT_EQ(TextToUtf8(r.ParesComTextosDiferentes[0].CEST), "17.023.00");
    EXPECT_EQ(r.LinhasIgnoradas.size(), 1U);
    ASSERT_EQ(r.NCMsComoEscritos.size(), 1U);
    EXPECT_EQ(TextToUtf8(r.NCMsComoEscritos[0].Texto), "Capítulo 19 (parte)");
    EXPECT_EQ(leitura.Avisos().size(), 1U);

    // What changed since the load of 2024-01-01: started, ended or revoked after it.
    Linhas alteradas;
    // Both lines come from one change: the new wording of item 2.1 began on 2024-06-01 and the old
    // one ended the day before, each after the given day. The page's coming wordings are not among
    // them.
    for (const TLinhaHistorico& l : leitura.AlteracoesDesde(Dia(2024, 1, 1)))
      alteradas.push_back(Juntas({l.Item, l.Situacao, l.Inicio, l.Fim}, '|'));
    EXPECT_EQ(alteradas, Linhas({"2.1|vigente|2024-06-01|", "2.1|anterior||2024-05-31"}))
        << fixture;
  }
}

// One row with every character that troubles some form: a semicolon, double quotes, an apostrophe
// and a line break, all in the description, and an empty end date. Each form has to deal with
// those of them that matter to it and leave the others alone.
TEST(Vigente, TheHistoryFormsEscapeTheirFieldsAsTheTableDoes) {
  const THistorico linhas = {{u"II", u"2.0", u"01.002.00", u"3917", u"Tubos; \"flex\" d'água\n",
                              u"vigente", u"2022-06-01", u"", u"Conv. ICMS 66/22", u"01",
                              u"Autopeças"}};
  // The writer hands over its output in pieces through the callback, so they are appended and
  // compared as a whole; how the text is divided among the calls does not matter here.
  const auto escrever = [&](TFormaResultado forma, bool aspas, bool digitos) {
    TOpcoesTexto opcoes;
    opcoes.forma = forma;
    opcoes.csvAspas = aspas;
    opcoes.digitos = digitos;
    std::string out;
    EscreverHistoricoUtf8(linhas, opcoes, [&](std::string_view bytes) { out += bytes; });
    return out;
  };
  // Without csvAspas the fields go out exactly as they are, with no header line, and each row ends
  // in a line feed.
  EXPECT_EQ(escrever(TFormaResultado::CSV, false, false),
            "II;2.0;01.002.00;3917;Tubos; \"flex\" d'água\n;vigente;2022-06-01;;Conv. ICMS "
            "66/22;01;Autopeças\n");
  // With both options on there is a header, rows end in CR LF, and only the field that needs
  // quotes gets them, its inner quotes doubled. The CEST 01.002.00 becomes 0100200, while the item
  // number 2.0 keeps its point.
  EXPECT_EQ(escrever(TFormaResultado::CSV, true, true),
            "anexo;item;cest;ncm;descricao;situacao;inicio;fim;ato;segmento_codigo;segmento\r\n"
            "II;2.0;0100200;3917;\"Tubos; \"\"flex\"\" d'água\n\";vigente;2022-06-01;;Conv. ICMS "
            "66/22;01;Autopeças\r\n");
  // In SQL the apostrophe is the one character to double; the line break stays inside the literal,
  // and the empty date is written as '' and not as NULL. The JSON form below escapes the quotes
  // and the line break instead and leaves the apostrophe as it is.
  EXPECT_EQ(escrever(TFormaResultado::InsertInto, false, false),
            "INSERT INTO CEST_HISTORICO (anexo, item, cest, ncm, descricao, situacao, inicio, fim, "
            "ato, segmento_codigo, segmento) VALUES ('II', '2.0', '01.002.00', '3917', 'Tubos; "
            "\"flex\" d''água\n', 'vigente', '2022-06-01', '', 'Conv. ICMS 66/22', '01', "
            "'Autopeças');\n");
  EXPECT_EQ(escrever(TFormaResultado::JsonLinhas, false, false),
            "{\"anexo\":\"II\",\"item\":\"2.0\",\"cest\":\"01.002.00\",\"ncm\":\"3917\","
            "\"descricao\":\"Tubos; \\\"flex\\\" d'água\\n\",\"situacao\":\"vigente\",\"inicio\":"
            "\"2022-06-01\",\"fim\":\"\",\"ato\":\"Conv. ICMS 66/22\",\"segmento_codigo\":\"01\","
            "\"segmento\":\"Autopeças\"}\n");
}

// Every bound of the table in force fails in Portuguese, naming the bound and what passed it.
TEST(Vigente, TheBoundsFailInPortugueseNamingWhatPassedThem) {
  const std::string atributos = Fixture("tag_with_65_attributes.html");
  // As many in a comment, a script or a quoted value are no attributes of a tag.
  std::string escondidos = "<!--" + atributos + "--><script>" + atributos + "</script><p title='" +
                           atributos + "'>x</p>";
  // Twenty rows of one CEST, each with a range of 99999 chapters: nearly two million entries in
  // all. No single row is out of bounds, so only a limit that adds up the rows of a CEST can catch
  // this page.
  std::string largos = "<table>";
  for (int i = 1; i <= 20; ++i) {
    largos += "<tr><td>" + std::to_string(i) +
              ".0</td><td>01.001.00</td><td>Capítulos 1 a 99999</td><td>D</td></tr>";
  }
  largos += "</table>";
  // Used in place of FailureOf because it catches the base type Exception, lets the test choose
  // whether a history is kept, and goes through LerBytes, since the attribute error names a
  // position in the page's bytes.
  const auto falha = [](const std::string& page, bool historico) {
    TLeituraVigente leitura;
    leitura.SetComHistorico(historico);
    leitura.SetAceitaVazia(true);
    try {
      leitura.LerBytes(TBytesDoTexto{page, true});
    } catch (const Exception& e) {
      return TextToUtf8(e.Message());
    }
    return std::string("(no failure)");
  };
  // The expected position is worked out from the first attribute, a0, so that text added before
  // the tag in the fixture does not break the test. The 3 is the distance from that position to
  // the blank before a0 and changes if the tag is renamed.
  EXPECT_EQ(falha(atributos, false),
            "A página tem uma marca com mais de 64 atributos, o limite de uma página do conselho "
            "(a do byte " +
                std::to_string(atributos.find(" a0=") - 3) + ")");
  EXPECT_EQ(falha(escondidos, false), "(no failure)");
  // The same tag without its last attribute: the text from " a64" up to the closing bracket is cut
  // out, which leaves a0 to a63. That is exactly 64 attributes, the most a tag may have, so the
  // page passes.
  EXPECT_EQ(falha(atributos.substr(0, atributos.find(" a64")) +
                      atributos.substr(atributos.find('>', atributos.find(" a64"))),
                  false),
            "(no failure)");
  EXPECT_EQ(falha(largos, true),
            "As linhas do CEST 01.001.00 passam de 1024 MiB de entradas, o limite de uma página");
}

TEST(Vigente, NotesInNumbersNoCouncilPageHasEndWithAClearErrorOrTheirCap) {
  // Thousands of revocations on as many days, each of every item: weighed against the items'
  // wordings more often than any council's page, they fail the reading instead of keeping it
  // busy. The same revocation named again is one.
  std::string revogacoes = "<table>";
  std::string repetidas = "<table>";
  // Day, month and year are made from i so that all 4000 dates differ and exist. Days stay within
  // 1 to 28, the month moves on every 28 steps and the year every 336, so i = 3999 gives 24.11.31.
  // Eight characters and the closing zero fit easily in data.
  for (int i = 0; i < 4000; ++i) {
    char data[16];
    std::snprintf(data, sizeof data, "%02d.%02d.%02d", 1 + i % 28, 1 + i / 28 % 12, 20 + i / 336);
    revogacoes += std::string(
                      "<tr><td colspan=4><p class=\"A8-1Remissao\">Revogados os itens 1 a "
                      "9999 pelo Conv. ICMS 1/20, efeitos a partir de ") +
                  data + ".</p></td></tr>";
    repetidas +=
        "<tr><td colspan=4><p class=\"A8-1Remissao\">Revogados os itens 1 a 9999 pelo Conv. ICMS "
        "1/20, efeitos a partir de 01.01.20.</p></td></tr>";
  }
  std::string linhas;
  for (int i = 1; i <= 3000; ++i) {
    linhas += "<tr><td>" + std::to_string(i) +
              ".0</td><td>01.001.00</td><td>8708</td>"
              "<td>P</td></tr>";
  }
  // 4000 different revocations over 3000 items make 12 million encounters, above the limit of 10
  // million. The message must come from an ETabelaVigenteError, as FailureOf catches nothing else.
  EXPECT_EQ(FailureOf(revogacoes + linhas + "</table>"),
            "As revogações da página alcançam as redações dos seus itens mais de 10000000 vezes "
            "no total, o limite de uma página do conselho");
  // The same number of notes, but all alike: taken as one they meet the 3000 items 3000 times, far
  // below the limit. Every row ends as revogada, the fourth count, and the table in force is
  // empty, which LerPagina allows.
  const Lida revogadas = LerPagina(repetidas + linhas + "</table>", true);
  EXPECT_EQ(revogadas.relatorio.PorSituacao, (std::array<size_t, kSituacoes>{0, 0, 0, 3000, 0}));

  // A hundred notes over one row: sixteen date it, the rest are reported.
  std::string notas = "<table>";
  for (int i = 0; i < 100; ++i) {
    notas +=
        "<tr><td colspan=4><p class=\"A8-1Remissao\">Nova redação dada ao item 1.0 pelo "
        "Conv. ICMS " +
        std::to_string(i + 1) + "/20, efeitos a partir de 01.01.20.</p></td></tr>";
  }
  notas += "<tr><td>1.0</td><td>01.001.00</td><td>8708</td><td>P</td></tr></table>";
  const Lida lida = LerPagina(notas, true);
  // The notes share one date, so the act shows which of them governs: the first on the page,
  // number 1/20. The row still has a single line in the history, not one per note.
  EXPECT_EQ(lida.historico, Linhas({"1.0|01.001.00|8708|vigente|2020-01-01||Conv. ICMS 1/20"}));
  // 100 notes less the 16 that are kept for the row leaves 84, so none of the surplus disappears
  // without a finding.
  EXPECT_EQ(lida.relatorio.NotasSemItem.size(), 84U);
}

}  // namespace
}  // namespace rolvane
