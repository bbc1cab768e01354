// rolvane-cli's options called in-process: the guards against an empty or short table, saved
// pages in their own charset, the text forms' choices, the error's context line, and the
// output file behind a symbolic link.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "core/entries.h"
#include "output/forms.h"
#include "reading/leitura_cest.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

using rolvane::testing::Row;
using rolvane::testing::Table;

using Result = testing::CliResult;

Result RunCliWith(const std::vector<std::string>& args, const std::string& stdinBytes = "") {
  return testing::RunCliInProcess(args, {}, stdinBytes);
}

// Two CEST codes, three NCM codes, a description that needs care in every form.
const std::string kDificil = "Tubos \"A\"; d'água \\ fim 😀";
std::string Page() {
  return "<html><body>" +
         Table(Row("01.002.00", "3815.12.10", "Catalisadores") +
               Row("01.001.00", "4009.12.10<br>0311.19", kDificil)) +
         "</body></html>";
}

using CliOptionsTest = rolvane::testing::ScratchDirTest;

TEST_F(CliOptionsTest, AnEmptyPageFailsAndLeavesTheOutputUntouched) {
  WriteFile("cest.csv", "good old table\n");
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> extra;
    const char* message;
  };
  const Case cases[] = {
      {"maintenance page", "<html><body>Em manutenção</body></html>", {}, "nenhuma entrada"},
      {"header row only", Table(""), {}, "nenhuma entrada"},
      {"fewer than asked",
       Page(),
       {"--min-entries", "4"},
       "a página deu 3 entradas, menos que --min-entries 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--input", "-", "--output", Path("cest.csv")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = RunCliWith(args, c.page);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile("cest.csv"), "good old table\n");
    EXPECT_EQ(Names().size(), 1u);
  }
  // Enough entries, or an empty table allowed, replace it.
  EXPECT_EQ(RunCliWith({"--input", "-", "--min-entries", "3", "--output", Path("cest.csv")}, Page())
                .status,
            0);
  EXPECT_NE(ReadFile("cest.csv"), "good old table\n");
  EXPECT_EQ(
      RunCliWith({"--input", "-", "--allow-empty", "--output", Path("cest.csv")}, Table("")).status,
      0);
  EXPECT_EQ(ReadFile("cest.csv"), "");
}

TEST_F(CliOptionsTest, ASavedPageIsReadInItsOwnCharset) {
  const std::string row = Row("01.001.00", "3815.12.10", "Peças \xE9 \x80");  // "é €" in 1252
  const std::string utf8Row = Row("01.001.00", "3815.12.10", "Peças é €");
  struct Case {
    const char* name;
    std::string head;
    std::string body;
    std::vector<std::string> extra;
  };
  // Each must give "Peças é €" (the row's accents in the bytes' charset).
  const Case cases[] = {
      {"undeclared, not UTF-8: Windows-1252", "", "", {}},
      {"meta charset", "<meta charset=\"windows-1252\">", "", {}},
      {"meta http-equiv",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">",
       "",
       {}},
      {"XML declaration", "<?xml version=\"1.0\" encoding='us-ascii'?>", "", {}},
      {"forced", "<meta charset=\"utf-8\">", "", {"--charset", "windows-1252"}},
      // A charset this program does not read is no declaration: the bytes decide.
      {"unknown declaration", "<meta charset=\"koi8-r\">", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "Peças" as Windows-1252 too: the two bytes of "ç" become one.
    std::string page;
    for (const char ch : c.head + Table(row)) {
      if (ch != '\xC3')
        page += ch == '\xA7' ? '\xE7' : ch;
    }
    std::vector<std::string> args = {"--input", "-"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = RunCliWith(args, page);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "01.001.00;3815.12.10;Peças é €\n");
  }
  struct Utf8Case {
    const char* name;
    std::string page;
    std::vector<std::string> extra;
  };
  const Utf8Case utf8Cases[] = {
      {"undeclared, valid UTF-8", Table(utf8Row), {}},
      {"byte order mark beats a declaration",
       "\xEF\xBB\xBF<meta charset=windows-1252>" + Table(utf8Row),
       {}},
      {"declared", "<META CHARSET=UTF-8>" + Table(utf8Row), {}},
      {"forced", "<meta charset=\"windows-1252\">" + Table(utf8Row), {"--charset", "utf-8"}},
  };
  for (const Utf8Case& c : utf8Cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--input", "-"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = RunCliWith(args, c.page);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "01.001.00;3815.12.10;Peças é €\n");
  }
}

TEST_F(CliOptionsTest, BytesSaidToBeUtf8MustBeOrTheOffsetIsNamed) {
  const std::string head = "<meta charset=\"utf-8\">";  // 22 bytes
  struct Case {
    const char* name;
    std::string bad;
  };
  const Case cases[] = {
      {"lone continuation", "\x80"}, {"Windows-1252 letter", "\xE9t"}, {"overlong", "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80"}, {"cut short", "\xE2\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Valid letters of two bytes before the bad one: offsets count bytes, not characters.
    WriteFile("page.html", head + "ação " + c.bad + " fim");
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--charset", "utf-8"}}) {
      std::vector<std::string> args = {"--input", Path("page.html")};
      args.insert(args.end(), extra.begin(), extra.end());
      const Result r = RunCliWith(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // The offset of the bad sequence's first byte, counted from 0.
      std::string want = "'";
      want += Path("page.html");
      want += "' não é UTF-8 válido: byte inválido no deslocamento 29 ";
      EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    }
  }
}

TEST_F(CliOptionsTest, TheTextFormsTakeTheirChoices) {
  const std::string d = kDificil;
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {{"--digits"},
       "0100100;031119;" + d + "\n0100100;40091210;" + d + "\n0100200;38151210;Catalisadores\n"},
      {{"--csv-quote"},
       "CEST;NCM;Descrição\r\n01.001.00;0311.19;\"Tubos \"\"A\"\"; d'água \\ fim 😀\"\r\n"
       "01.001.00;4009.12.10;\"Tubos \"\"A\"\"; d'água \\ fim 😀\"\r\n"
       "01.002.00;3815.12.10;Catalisadores\r\n"},
      {{"--format", "jsonl", "--digits"},
       "{\"cest\":\"0100100\",\"ncm\":\"031119\",\"descricao\":\"Tubos \\\"A\\\"; d'água \\\\ fim "
       "😀\"}\n{\"cest\":\"0100100\",\"ncm\":\"40091210\",\"descricao\":\"Tubos \\\"A\\\"; "
       "d'água \\\\ fim 😀\"}\n{\"cest\":\"0100200\",\"ncm\":\"38151210\",\"descricao\":"
       "\"Catalisadores\"}\n"},
      {{"--format", "sql", "--sql-dialect", "mysql", "--table", "cest_2025"},
       "INSERT INTO `cest_2025` (CEST, NCM, CONTEUDO) VALUES ('01.001.00', '0311.19', 'Tubos "
       "\"A\"; d''água \\\\ fim 😀');\nINSERT INTO `cest_2025` (CEST, NCM, CONTEUDO) VALUES "
       "('01.001.00', '4009.12.10', 'Tubos \"A\"; d''água \\\\ fim 😀');\nINSERT INTO "
       "`cest_2025` (CEST, NCM, CONTEUDO) VALUES ('01.002.00', '3815.12.10', 'Catalisadores');\n"},
      {{"--planilha"},
       "\xEF\xBB\xBF"
       "CEST;NCM;Descrição\r\n01.001.00;0311.19;\"Tubos \"\"A\"\"; d'água \\ fim 😀\"\r\n"
       "01.001.00;4009.12.10;\"Tubos \"\"A\"\"; d'água \\ fim 😀\"\r\n"
       "01.002.00;3815.12.10;Catalisadores\r\n"},
      {{"--format", "sql", "--sql-dialect", "sqlserver", "--digits"},
       "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES (N'0100100', N'031119', N'Tubos \"A\"; "
       "d''água \\ fim 😀');\nINSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES (N'0100100', "
       "N'40091210', N'Tubos \"A\"; d''água \\ fim 😀');\nINSERT INTO CEST (CEST, NCM, CONTEUDO) "
       "VALUES (N'0100200', N'38151210', N'Catalisadores');\n"},
      {{"--format", "json", "--digits"},
       "{\"ownsObjects\":true,\"listHelper\":[3],\"items\":[{\"cEST\":\"0100100\",\"nCM\":"
       "\"031119\",\"descricao\":\"Tubos \\\"A\\\"; d'\\u00E1gua \\\\ fim \\uD83D\\uDE00\"},"
       "{\"cEST\":\"0100100\",\"nCM\":\"40091210\",\"descricao\":\"Tubos \\\"A\\\"; d'\\u00E1gua "
       "\\\\ fim \\uD83D\\uDE00\"},{\"cEST\":\"0100200\",\"nCM\":\"38151210\",\"descricao\":"
       "\"Catalisadores\"}]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = {"--input", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunCliWith(args, Page());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
  }
}

TEST(CliPlanilha, AFieldThatWouldBeAFormulaGetsAnApostrophe) {
  struct Case {
    std::u16string field;
    std::string want;
  };
  const Case cases[] = {
      {u"=1+1", "'=1+1"},
      {u"+55", "'+55"},
      {u"-2", "'-2"},
      {u"@SUM(A1)", "'@SUM(A1)"},
      {u"\tx", "'\tx"},
      {u"\rx", "\"'\rx\""},
      {u"=A1;B1", "\"'=A1;B1\""},
      {u"=\"x\"", "\"'=\"\"x\"\"\""},
      {u"a=1", "a=1"},
      {u" =1", " =1"},
      {u"'=1", "'=1"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Every field of a line, the segment's too.
    const TListaEntradas lista({{c.field, c.field, c.field, c.field}}, true);
    TOpcoesTexto opcoes;
    opcoes.csvAspas = true;
    opcoes.planilha = true;
    std::string out;
    EscreverEntradasUtf8(lista, opcoes, [&](std::string_view b) { out.append(b); });
    EXPECT_EQ(out,
              "\xEF\xBB\xBF"
              "CEST;NCM;Descrição;Segmento\r\n" +
                  c.want + ";" + c.want + ";" + c.want + ";" + c.want + "\r\n");
  }
}

TEST(CliTable, AGivenNameIsQuotedPartByPartInItsDialect) {
  const TListaEntradas lista({{u"01", u"02", u"x", u""}}, false);
  struct Case {
    std::optional<std::string> tabela;
    TDialetoSQL dialeto;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, TDialetoSQL::Padrao, "INSERT INTO CEST ("},
      {std::nullopt, TDialetoSQL::MySQL, "INSERT INTO CEST ("},
      {"select", TDialetoSQL::Padrao, "INSERT INTO \"select\" ("},
      {"select", TDialetoSQL::MySQL, "INSERT INTO `select` ("},
      {"select", TDialetoSQL::SQLServer, "INSERT INTO [select] ("},
      {"CEST", TDialetoSQL::Padrao, "INSERT INTO \"CEST\" ("},
      {"erp.cest", TDialetoSQL::Padrao, "INSERT INTO \"erp\".\"cest\" ("},
      {"erp.cest", TDialetoSQL::MySQL, "INSERT INTO `erp`.`cest` ("},
      {"erp.dbo.CEST", TDialetoSQL::SQLServer, "INSERT INTO [erp].[dbo].[CEST] ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tabela.value_or("(none)"));
    TOpcoesTexto opcoes;
    opcoes.forma = TFormaResultado::InsertInto;
    opcoes.dialeto = c.dialeto;
    opcoes.tabela = c.tabela;
    std::string out;
    EscreverEntradasUtf8(lista, opcoes, [&](std::string_view b) { out.append(b); });
    EXPECT_EQ(out.substr(0, c.want.size()), c.want);
  }
}

TEST(CliDigits, OnlyCodesOfDigitsAndDotsLoseTheirDots) {
  struct Case {
    std::u16string code;
    std::u16string want;
  };
  const Case cases[] = {
      {u"01.001.00", u"0100100"},
      {u"3815.12.10", u"38151210"},
      {u"39", u"39"},
      {u"", u""},
      {u"84 (parte)", u"84 (parte)"},
      {u"3917.2", u"39172"},
      {u"ex 01.02", u"ex 01.02"},
      {u"...", u""},
  };
  for (const Case& c : cases) {
    Text room;
    EXPECT_EQ(Text(SemPontos(c.code, room)), c.want);
  }
}

// The form of a caller's own entries, written step by step, must equal the window's writer
// for the reader's items, byte for byte, in each of its forms.
TEST(CliEntries, ACallersListGivesTheWindowsBytes) {
  TLeituraCEST leitura;
  std::string page = Page();
  leitura.LerTexto(Text(page.begin(), page.end()));  // ASCII mark-up; bytes as units is enough
  const TEntradasDoLeitor doLeitor(leitura.Itens());
  std::vector<TEntrada> copia;
  for (size_t i = 0; i < doLeitor.Count(); ++i) {
    const TEntradaRef e = doLeitor.At(i);
    copia.push_back({Text(e.CEST), Text(e.NCM), Text(e.Descricao), {}});
  }
  const TListaEntradas lista(std::move(copia), false);
  for (const TFormaResultado forma :
       {TFormaResultado::CSV, TFormaResultado::InsertInto, TFormaResultado::Json}) {
    TOpcoesTexto opcoes;
    opcoes.forma = forma;
    std::string fast;
    std::string plain;
    EscreverEntradasUtf8(doLeitor, opcoes, [&](std::string_view b) { fast.append(b); });
    EscreverEntradasUtf8(lista, opcoes, [&](std::string_view b) { plain.append(b); });
    EXPECT_FALSE(fast.empty());
    EXPECT_EQ(plain, fast) << static_cast<int>(forma);
  }
}

TEST(CliEntries, ASegmentIsAFourthFieldInEveryTextForm) {
  const TListaEntradas lista(
      {{u"01.001.00", u"3815.12.10", u"Tubos; \"A\"", u"ANEXO I - AUTOPEÇAS"}}, true);
  struct Case {
    TOpcoesTexto opcoes;
    std::string want;
  };
  TOpcoesTexto csv;
  TOpcoesTexto quoted;
  quoted.csvAspas = true;
  TOpcoesTexto sql;
  sql.forma = TFormaResultado::InsertInto;
  TOpcoesTexto jsonl;
  jsonl.forma = TFormaResultado::JsonLinhas;
  const Case cases[] = {
      {csv, "01.001.00;3815.12.10;Tubos; \"A\";ANEXO I - AUTOPEÇAS\n"},
      {quoted,
       "CEST;NCM;Descrição;Segmento\r\n01.001.00;3815.12.10;\"Tubos; \"\"A\"\"\";ANEXO I - "
       "AUTOPEÇAS\r\n"},
      {sql,
       "INSERT INTO CEST (CEST, NCM, CONTEUDO, SEGMENTO) VALUES ('01.001.00', '3815.12.10', "
       "'Tubos; \"A\"', 'ANEXO I - AUTOPEÇAS');\n"},
      {jsonl,
       "{\"cest\":\"01.001.00\",\"ncm\":\"3815.12.10\",\"descricao\":\"Tubos; \\\"A\\\"\","
       "\"segmento\":\"ANEXO I - AUTOPEÇAS\"}\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EscreverEntradasUtf8(lista, c.opcoes, [&](std::string_view b) { out.append(b); });
    EXPECT_EQ(out, c.want);
  }
}

TEST(CliJsonLines, ControlCharactersAreEscapedAndTheRestIsUtf8) {
  const TListaEntradas lista({{u"01", u"02", u"a\tb\nc\rd\x01/\u00E7\u2028\U0001F600", {}}}, false);
  TOpcoesTexto jsonl;
  jsonl.forma = TFormaResultado::JsonLinhas;
  std::string out;
  EscreverEntradasUtf8(lista, jsonl, [&](std::string_view b) { out.append(b); });
  EXPECT_EQ(out,
            "{\"cest\":\"01\",\"ncm\":\"02\",\"descricao\":\"a\\tb\\nc\\rd\\u0001/ç\u2028😀\"}\n");
}

TEST_F(CliOptionsTest, BadUsageOfTheNewOptionsExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--format", "xlsx"}, "--format xlsx precisa de --output"},
      {{"--sqlite", "a.db", "--format", "csv"}, "não use --format nem --output"},
      {{"--sqlite", "a.db", "--output", "x"}, "não use --format nem --output"},
      {{"--sqlite", ""}, "--sqlite precisa de um nome"},
      {{"--table", "x"}, "--table vale só para --format sql, --sqlite e --odbc"},
      {{"--format", "sql", "--table", "CEST; DROP TABLE x"}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", "1abc"}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", std::string(65, 'a')}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", "erp..cest"}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", ".cest"}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", "erp."}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", "erp.1cest"}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", "a.b.c.d"}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", "erp.\"cest\""}, "nome de tabela inválido"},
      {{"--format", "sql", "--table", "erp.`x`"}, "nome de tabela inválido"},
      {{"--format", "json", "--planilha"}, "--planilha vale só para --format csv"},
      {{"--sqlite", "a.db", "--planilha"}, "--planilha vale só para --format csv"},
      {{"--planilha", "--csv-quote"}, "use --planilha ou --csv-quote"},
      {{"--sql-dialect", "mysql"}, "--sql-dialect vale só para --format sql"},
      {{"--format", "sql", "--sql-dialect", "oracle"}, "dialeto SQL desconhecido 'oracle'"},
      {{"--format", "json", "--csv-quote"}, "--csv-quote vale só para --format csv"},
      {{"--prazo", "0"}, "--prazo precisa de um número inteiro de 1 a 86400, não '0'"},
      {{"--prazo", "1,5"}, "--prazo precisa de um número inteiro de 1 a 86400, não '1,5'"},
      {{"--prazo", "86401"}, "--prazo precisa de um número inteiro de 1 a 86400"},
      {{"--tentativas", "11"}, "--tentativas precisa de um número inteiro de 1 a 10"},
      {{"--tentativas", ""}, "--tentativas precisa de um número inteiro de 1 a 10"},
      {{"--input", "-", "--prazo", "5"}, "--prazo vale só para o download"},
      {{"--prazo-banco", "5"}, "--prazo-banco vale só com --sqlite ou --odbc"},
      {{"--output", "x.csv", "--prazo-banco", "5"}, "--prazo-banco vale só com --sqlite ou --odbc"},
      {{"--sqlite", "a.db", "--prazo-banco", "0"},
       "--prazo-banco precisa de um número inteiro de 1 a 86400, não '0'"},
      {{"--odbc", "DSN=erp", "--prazo-banco", "5m"},
       "--prazo-banco precisa de um número inteiro de 1 a 86400, não '5m'"},
      {{"--input", "-", "--tentativas", "3"}, "--tentativas vale só para o download"},
      {{"--input", "-", "--charset", "latin1"}, "charset desconhecido 'latin1'"},
      {{"--min-entries", "-1"}, "--min-entries precisa de um número inteiro não negativo"},
      {{"--min-entries", "dez"}, "--min-entries precisa de um número inteiro não negativo"},
      {{"--allow-empty", "--min-entries", "3"}, "use --allow-empty ou --min-entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Result r = RunCliWith(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(CliOptionsTest, TheErrorNamesTheEntryWhoseNcmCannotBeExpanded) {
  // The failing row sits among good ones, before and after it.
  const std::string page = Table(Row("01.001.00", "3815.12.10", "a") +
                                 Row("21.001.00", "Capítulo 84 (parte)", "Máquinas") +
                                 Row("22.001.00", "Capítulos 28 a 31", "b"));
  const Result r = RunCliWith({"--input", "-"}, page);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "'' is not a valid integer value.\nCEST 21.001.00, NCM \"Capítulo 84 (parte)\"\n");
}

#ifndef _WIN32
// Symbolic links are POSIX links here (on Windows making one takes a privilege).
TEST_F(CliOptionsTest, AnOutputLinkIsFollowedAndKept) {
  WriteFile("real.csv", "old\n");
  ASSERT_EQ(::symlink("real.csv", Path("cest.csv").c_str()), 0);
  const Result r = RunCliWith({"--input", "-", "--output", Path("cest.csv")}, Page());
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::lstat(Path("cest.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(ReadFile("real.csv"), RunCliWith({"--input", "-"}, Page()).out);
  EXPECT_EQ(Names().size(), 2u);
}
#endif

}  // namespace
}  // namespace rolvane
