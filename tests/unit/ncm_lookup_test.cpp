// --ncm: which entries cover one NCM code, on either reading, from a saved page.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "cli/ncm_lookup.h"
#include "core/encoding.h"
#include "core/entries.h"
#include "output/xlsx_reader.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

// Checks the lookup of table entries by NCM code, first through the two helper functions on an
// in-memory list, then through the whole command line run in process on a page saved in a scratch
// directory. A code is reduced to its digits, the digits pick the entries whose own code is a
// prefix of them, and the longest prefix comes first. Each output line starts with the code that
// was asked for. The exit status is 0 when the codes asked for have entries, 1 when one has none
// and 2 for bad usage.
TEST(NcmLookup, TheCodeIsTwoFourSixOrEightDigitsWithOrWithoutDots) {
  struct Case {
    const char* codigo;
    const char* want;  // null: refused
  };
  // Dots are dropped wherever they stand, so ".38." gives "38"; then the digits are counted, and
  // "3815.1" is refused for having five. Other characters refuse the code outright: "3815 12 10"
  // has eight digits and still fails. ".." leaves no digits, which is refused like the empty
  // string.
  const Case cases[] = {
      {"3815.12.10", "38151210"},
      {"38151210", "38151210"},
      {"38", "38"},
      {"3815.1", nullptr},
      {"3815.12", "381512"},
      {"0402.10.10", "04021010"},
      {"4021010", nullptr},
      {"381", nullptr},
      {".38.", "38"},
      {"3", nullptr},
      {"", nullptr},
      {"381512100", nullptr},
      {"3815 12 10", nullptr},
      {"3815-12", nullptr},
      {"38a", nullptr},
      {"..", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codigo);
    const auto digitos = cli::DigitosDoNCM(c.codigo);
    if (c.want == nullptr) {
      EXPECT_FALSE(digitos.has_value());
    } else {
      // The fallback text turns an unexpected refusal into an ordinary mismatch that prints
      // "(none)", instead of reading an empty optional.
      EXPECT_EQ(digitos.value_or("(none)"), c.want);
    }
  }
}

// The list is out of order on purpose. Entries with codes of equal length come out by CEST, not by
// position: the chapter entry 28.001.00 stands first in the list and is expected last, after
// 01.001.00 and 04.001.00. A chapter "(parte)" counts as its two digits, but not when more text
// follows it or when its number is 38.15. Empty and nine-digit codes match nothing.
TEST(NcmLookup, TheCodeItsHeadingsAndItsChapterMostSpecificFirst) {
  const TListaEntradas entradas(
      {
          {u"28.001.00", u"38", u"capítulo", u""},
          {u"10.001.00", u"3815.12.10", u"o código", u""},
          {u"05.001.00", u"3815", u"posição", u""},
          {u"09.001.00", u"3815.12", u"subposição", u""},
          {u"01.001.00", u"38", u"capítulo antes", u""},
          {u"02.001.00", u"3815.12.90", u"outro código", u""},
          {u"03.001.00", u"3816", u"outra posição", u""},
          {u"04.001.00", u"Capítulo 38 (parte)", u"capítulo em parte", u""},
          {u"11.001.00", u"Capítulo 38 (parte), exceto 3815", u"não é código", u""},
          {u"12.001.00", u"Capítulo 9 (parte)", u"capítulo 09 em parte", u""},
          {u"14.001.00", u"3815.12 (parte)", u"subposição em parte", u""},
          {u"15.001.00", u"Capítulo 38.15 (parte)", u"não é capítulo", u""},
          {u"06.001.00", u"", u"vazio", u""},
          {u"07.001.00", u"3", u"capítulo 03 sem o zero", u""},
          {u"08.001.00", u"381512100", u"longo demais", u""},
      },
      false);
  // Turns the returned indices into descriptions in the order returned, so one comparison checks
  // both the selection and the ranking.
  auto descricoes = [&](const char* digitos) {
    std::vector<std::string> out;
    for (const size_t i : cli::EntradasDoNCM(entradas, digitos)) {
      out.push_back(TextToUtf8(entradas.At(i).Descricao));
    }
    return out;
  };
  EXPECT_EQ(descricoes("38151210"),
            (std::vector<std::string>{"o código", "subposição", "subposição em parte", "posição",
                                      "capítulo antes", "capítulo em parte", "capítulo"}));
  // A heading finds itself and its chapter, but not the narrower 3815.12 or 3815.12.10: the entry
  // must cover the code, not the other way round.
  EXPECT_EQ(descricoes("3815"), (std::vector<std::string>{"posição", "capítulo antes",
                                                          "capítulo em parte", "capítulo"}));
  // A chapter written with one digit is read as if it had its leading zero: "Capítulo 9 (parte)"
  // covers 0901, and the bare "3" covers 0301 on the next line.
  EXPECT_EQ(descricoes("0901"), (std::vector<std::string>{"capítulo 09 em parte"}));
  EXPECT_EQ(descricoes("0301"), (std::vector<std::string>{"capítulo 03 sem o zero"}));
  EXPECT_TRUE(descricoes("8544").empty());
}

using Result = testing::CliResult;

Result RunCliIn(const std::vector<std::string>& args) {
  return testing::RunCliInProcess(args);
}

// The first row holds two codes split by a line break, which become two entries with the same
// CEST. The chapter row stands before the heading row, so an answer in page order would differ
// from the ranked one.
std::string Page() {
  return testing::Table(testing::Row("01.001.00", "3815.12.10<br>3815.19.00", "Catalisadores") +
                        testing::Row("13.001.00", "Capítulo 38", "Produtos químicos") +
                        testing::Row("02.001.00", "3815", "Preparações") +
                        testing::Row("03.001.00", "8544.42.00", "Fios"));
}

using NcmCliTest = testing::ScratchDirTest;

TEST_F(NcmCliTest, EitherReadingAnswersFromASavedPageInTheChosenForm) {
  WriteFile("page.html", Page());
  for (const char* leitura : {"exata", "vigente"}) {
    SCOPED_TRACE(leitura);
    std::vector<std::string> base = {"--input", Path("page.html")};
    if (std::string(leitura) == "vigente")
      base.push_back("--vigente");

    // Each run starts from a fresh copy of the base arguments, so the codes of the first query do
    // not carry over into the second.
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--ncm", "3815.12.10"});
    const Result r = RunCliIn(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first column repeats the code as typed. The sibling 3815.19.00 of the same row is
    // absent, and "Capítulo 38" is written as 38 on both readings.
    EXPECT_EQ(r.out,
              "3815.12.10;01.001.00;3815.12.10;Catalisadores\n"
              "3815.12.10;02.001.00;3815;Preparações\n"
              "3815.12.10;13.001.00;38;Produtos químicos\n");

    // Several codes, one after another, without dots, as jsonl and --digits: each line
    // names the code it answers.
    args = base;
    args.insert(args.end(),
                {"--ncm", "85444200", "--ncm", "38151900", "--format", "jsonl", "--digits"});
    const Result s = RunCliIn(args);
    EXPECT_EQ(s.status, 0) << s.err;
    // Answers follow the order of the arguments, not of the codes: 85444200 comes before 38151900.
    // The dots are gone from the CEST and NCM columns too.
    EXPECT_EQ(s.out,
              "{\"consulta\":\"85444200\",\"cest\":\"0300100\",\"ncm\":\"85444200\","
              "\"descricao\":\"Fios\"}\n"
              "{\"consulta\":\"38151900\",\"cest\":\"0100100\",\"ncm\":\"38151900\","
              "\"descricao\":\"Catalisadores\"}\n"
              "{\"consulta\":\"38151900\",\"cest\":\"0200100\",\"ncm\":\"3815\","
              "\"descricao\":\"Preparações\"}\n"
              "{\"consulta\":\"38151900\",\"cest\":\"1300100\",\"ncm\":\"38\","
              "\"descricao\":\"Produtos químicos\"}\n");
  }
}

TEST_F(NcmCliTest, EveryFormCarriesTheCodeEachLineAnswers) {
  WriteFile("page.html", Page());
  struct Case {
    std::vector<std::string> form;
    std::string want;
  };
  // The byte order mark is a literal of its own because a hex escape takes as many hex digits as
  // follow, and the C of "Consulta" is one.
  const Case cases[] = {
      {{"--csv-quote"}, "Consulta;CEST;NCM;Descrição\r\n8544.42.00;03.001.00;8544.42.00;Fios\r\n"},
      {{"--planilha"},
       "\xEF\xBB\xBF"
       "Consulta;CEST;NCM;Descrição\r\n8544.42.00;03.001.00;8544.42.00;Fios\r\n"},
      {{"--format", "sql"},
       "INSERT INTO CEST (CONSULTA, CEST, NCM, CONTEUDO) VALUES ('8544.42.00', '03.001.00', "
       "'8544.42.00', 'Fios');\n"},
      {{"--format", "json"},
       "{\"ownsObjects\":true,\"listHelper\":[1],\"items\":[{\"consulta\":\"8544.42.00\","
       "\"cEST\":\"03.001.00\",\"nCM\":\"8544.42.00\",\"descricao\":\"Fios\"}]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.back());
    std::vector<std::string> args = {"--input", Path("page.html"), "--ncm", "8544.42.00"};
    args.insert(args.end(), c.form.begin(), c.form.end());
    const Result r = RunCliIn(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
  }
  // The workbook: a first column.
  const Result x = RunCliIn({"--input", Path("page.html"), "--ncm", "8544.42.00", "--format",
                             "xlsx", "--output", Path("a.xlsx")});
  // Stops here on failure, since the lines below read the workbook this run should have written.
  ASSERT_EQ(x.status, 0) << x.err;
  const output::TPlanilha planilha = output::LerPrimeiraPlanilha(Path("a.xlsx"));
  EXPECT_EQ(planilha.linhas, (std::vector<std::vector<std::string>>{
                                 {"Consulta", "CEST", "NCM", "Descrição"},
                                 {"8544.42.00", "03.001.00", "8544.42.00", "Fios"}}));
}

// In this reading a chapter in part keeps its wording in the NCM column instead of becoming 19.
// The query 1905 gets only that chapter, as 1905.31.00 is narrower than the question; the full
// code gets its exact entry first and the chapter after it.
TEST_F(NcmCliTest, TheTableInForceAnswersAChapterInPartAsACandidate) {
  WriteFile("page.html", testing::Table(testing::Row("17.024.00", "Capítulo 19 (parte)", "Massas") +
                                        testing::Row("17.025.00", "1905.31.00", "Biscoitos")));
  const Result r =
      RunCliIn({"--input", Path("page.html"), "--vigente", "--ncm", "1905", "--ncm", "1905.31.00"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1905;17.024.00;Capítulo 19 (parte);Massas\n"
            "1905.31.00;17.025.00;1905.31.00;Biscoitos\n"
            "1905.31.00;17.024.00;Capítulo 19 (parte);Massas\n");
}

TEST_F(NcmCliTest, NoMatchIsExitOneAndABadCodeIsBadUsage) {
  WriteFile("page.html", Page());
  // The output file exists beforehand, so the check after the run shows that a query without
  // matches leaves its old content alone.
  WriteFile("achados.csv", "de antes\n");
  const Result none = RunCliIn(
      {"--input", Path("page.html"), "--ncm", "8708.29.99", "--output", Path("achados.csv")});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "rolvane-cli: nenhum CEST para o NCM 8708.29.99\n");
  EXPECT_EQ(ReadFile("achados.csv"), "de antes\n");

  // The codes that have entries are written all the same.
  const Result some =
      RunCliIn({"--input", Path("page.html"), "--ncm", "8544.42.00", "--ncm", "0101.21.00"});
  // One code without entries is enough for status 1, even though the other was answered on
  // standard output.
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.out, "8544.42.00;03.001.00;8544.42.00;Fios\n");
  EXPECT_EQ(some.err, "rolvane-cli: nenhum CEST para o NCM 0101.21.00\n");

  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  // An odd count of up to seven digits gets a hint with a zero put in front: 4021010 becomes
  // 04021010. Ten digits cannot be mended that way and get the general message, as do letters and
  // dots alone.
  const Bad bad[] = {
      {{"--ncm", "4021010"},
       "NCM inválido: 4021010 tem 7 dígitos; um NCM que perdeu o zero à esquerda é 04021010 (um "
       "NCM tem 2, 4, 6 ou 8 dígitos)"},
      {{"--ncm", "40210"}, "40210 tem 5 dígitos; um NCM que perdeu o zero à esquerda é 040210"},
      {{"--ncm", "381"}, "381 tem 3 dígitos; um NCM que perdeu o zero à esquerda é 0381"},
      {{"--ncm", "3"}, "3 tem 1 dígito; um NCM que perdeu o zero à esquerda é 03"},
      {{"--ncm", "3815.12.10.99"},
       "NCM inválido '3815.12.10.99' (2, 4, 6 ou 8 dígitos, com ou sem pontos)"},
      {{"--ncm", "38x"}, "NCM inválido '38x'"},
      {{"--ncm", ".."}, "NCM inválido '..'"},
      {{"--ncm", "38", "--sqlite", "a.db"}, "--ncm consulta a tabela"},
      {{"--ncm"}, "--ncm precisa de um valor"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args.back());
    const Result r = RunCliIn(b.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The expected messages are fragments, so the error is searched for them rather than compared
    // whole.
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace rolvane
