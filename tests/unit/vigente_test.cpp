// The table in force: fixture pages, one mark-up quirk each, read with the HTML parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "reading/leitura_cest.h"
#include "vigente/cell_text.h"
#include "vigente/leitura_vigente.h"
#include "vigente/vigente_errors.h"

namespace rolvane {
namespace {

using Entry = std::array<std::string, 4>;  // CEST, NCM, Descricao, Segmento as UTF-8
using Entries = std::vector<Entry>;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ROLVANE_VIGENTE_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Entries Read(TLeituraVigente& leitura, const std::string& page) {
  leitura.LerTexto(Utf8ToText(page));
  Entries entries;
  for (const TEntrada& e : leitura.Entradas()) {
    entries.push_back(
        {TextToUtf8(e.CEST), TextToUtf8(e.NCM), TextToUtf8(e.Descricao), TextToUtf8(e.Segmento)});
  }
  return entries;
}

Entries ReadFixture(const std::string& name) {
  TLeituraVigente leitura;
  Entries entries = Read(leitura, Fixture(name));
  EXPECT_TRUE(leitura.Avisos().empty()) << name;
  return entries;
}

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
  std::sort(expected.begin(), expected.end());

  std::vector<std::array<std::string, 3>> got;
  for (const Entry& e : ReadFixture("plain_markup.html")) {
    EXPECT_EQ(e[3], "");
    got.push_back({e[0], e[1], e[2]});
  }
  EXPECT_EQ(got.size(), 9U);
  // Sorted by CEST, then NCM, both ordinal: the same order as sorting the triples.
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(got, expected);
}

TEST(Vigente, EachFixtureGivesTheTableInForce) {
  const struct {
    const char* fixture;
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

TEST(Vigente, UnreadableNcmEntriesStayAsWrittenWithOneWarningEach) {
  TLeituraVigente leitura;
  const Entries entries = Read(leitura, Fixture("unreadable_chapter.html"));
  const Entries want = {
      {"21.001.00", "8504.40", "Máquinas", ""},
      {"21.001.00", "Capítulo 84 (parte)", "Máquinas", ""},
      {"21.002.00", "Capítulo 40, exceto 4001", "Borracha", ""},
  };
  EXPECT_EQ(entries, want);
  ASSERT_EQ(leitura.Avisos().size(), 2U);
  EXPECT_EQ(TextToUtf8(leitura.Avisos()[0]),
            "CEST 21.001.00: NCM entry 'Capítulo 84 (parte)' kept as written: '' is not a "
            "valid integer value");
  EXPECT_EQ(TextToUtf8(leitura.Avisos()[1]),
            "CEST 21.002.00: NCM entry 'Capítulo 40, exceto 4001' kept as written: it expands "
            "to 'xc', which is no NCM code");
}

TEST(Vigente, StrictFailsAtTheFirstUnreadableEntry) {
  EXPECT_EQ(FailureOf(Fixture("unreadable_chapter.html"), true),
            "CEST 21.001.00: NCM entry 'Capítulo 84 (parte)' cannot be expanded: '' is not a "
            "valid integer value");
  // Readable pages read the same in both.
  TLeituraVigente estrita;
  estrita.SetEstrito(true);
  TLeituraVigente branda;
  EXPECT_EQ(Read(estrita, Fixture("council_shapes.html")),
            Read(branda, Fixture("council_shapes.html")));
}

TEST(Vigente, APageWithoutARowInForceFails) {
  const std::string message =
      "The page has no row of the CEST table in force (ITEM, CEST, NCM/SH, DESCRIÇÃO)";
  EXPECT_EQ(FailureOf(Fixture("no_data_row.html")), message);
  EXPECT_EQ(FailureOf(""), message);
  EXPECT_EQ(FailureOf("<table><tr><td>1</td><td>01.001.00</td><td>8708</td></tr></table>"),
            message);
  EXPECT_EQ(FailureOf("<table><tr><td>1</td><td>01.001.00</td><td>8708</td>"
                      "<td>Revogado</td></tr></table>"),
            message);
  // A caller with its own guard gets the empty table.
  TLeituraVigente leitura;
  leitura.SetAceitaVazia(true);
  EXPECT_EQ(Read(leitura, Fixture("no_data_row.html")), Entries());
}

TEST(Vigente, TheCellTestsAndTheWhiteSpaceFold) {
  EXPECT_EQ(DobrarEspacos(u"\u00A0 a\r\n\tb\u2003 c  "), u"a b c");
  EXPECT_EQ(DobrarEspacos(u" \n "), u"");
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
  EXPECT_EQ(Read(leitura,
                 "<table><tr><td>1<td>13.001.00<td>3003<td>A<tr><td>2<td>13.002.00"
                 "<td>3004<td>B"),
            Entries({{"13.001.00", "3003", "A", ""}, {"13.002.00", "3004", "B", ""}}));
}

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

TEST(Vigente, ScriptsStylesAndTheCharsetDeclarationAreNoText) {
  const std::string page =
      "<head><meta charset=\"iso-8859-1\"><style>td{}</style></head><table><tr><td>1</td>"
      "<td>01.001.00<script>x()</script></td><td>8708</td><td>Peças ©</td></tr></table>";
  TLeituraVigente leitura;
  EXPECT_EQ(Read(leitura, page), Entries({{"01.001.00", "8708", "Peças ©", ""}}));
}

TEST(Vigente, HostileInputEndsWithItemsOrAClearError) {
  std::string deep;
  for (int i = 0; i < 5000; ++i)
    deep += "<div>";
  std::string tables;
  for (int i = 0; i < 3000; ++i)
    tables += "<table><tr><td>";
  std::string garbage;
  for (int i = 0; i < 20000; ++i)
    garbage += static_cast<char>((i * 7919) % 256);
  const std::string wide =
      "<table><tr><td>1</td><td>01.001.00</td><td>Capítulos 1 a 999999999</td><td>D</td>"
      "</tr></table>";
  const std::string tooDeep = "the page nests its mark-up more than 1000 levels deep";
  const std::string noRow =
      "The page has no row of the CEST table in force (ITEM, CEST, NCM/SH, DESCRIÇÃO)";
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

  TLeituraVigente leitura;
  EXPECT_EQ(Read(leitura, wide), Entries({{"01.001.00", "Capítulos 1 a 999999999", "D", ""}}));
  ASSERT_EQ(leitura.Avisos().size(), 1U);
  EXPECT_NE(TextToUtf8(leitura.Avisos()[0]).find("NCM range 1 to 999999999 yields"),
            std::string::npos);
}

}  // namespace
}  // namespace rolvane
