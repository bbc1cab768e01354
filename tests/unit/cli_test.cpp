// rolvane-cli called in-process: arguments, result forms, error text, exit statuses and the
// replace-only-on-success output file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "core/encoding.h"
#include "core/error_text.h"
#include "core/errors.h"
#include "reading/leitura_cest.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

using rolvane::testing::LoopbackServer;

// The cells go into the markup as the caller wrote them, so a "<br>" inside ncm puts two codes in
// one cell. The CRLF after the row lets a page built from these rows have the line ends of a saved
// page.
std::string Row(const std::string& item, const std::string& cest, const std::string& ncm,
                const std::string& descricao) {
  return testing::RowOf({item, cest, ncm, descricao}) + "\r\n";
}

// Two tables, each with its header row; the second table's CEST header must be skipped, and
// the two NCM codes of one row share a CEST, so the sort's order of equal codes shows.
std::string TwoTablePage() {
  // The rows are out of CEST order on purpose: 01.002.00 stands before 01.001.00, so output in
  // page order would not match the expected texts. The description with a double quote, a
  // semicolon, an apostrophe and accented letters puts the quoting rules of the three formats to
  // work at once.
  return "<html><body>\r\n<table>\r\n" + Row("Item", "CEST", "NCM/SH", "Descrição") +
         Row("1.0", "01.002.00", "3815.12.10", "Catalisadores") +
         Row("2.0", "01.001.00", "4009.12.10<br>4009.22.10", "Tubos \"A\"; d'água e conexões") +
         "</table>\r\n<table>\r\n" + Row("Item", "CEST", "NCM/SH", "Descrição") +
         Row("3.0", "02.001.00", "8544.42.00", "Fios") + "</table>\r\n</body></html>\r\n";
}

// Three data rows give four lines, because the row with two NCM codes yields one entry per code.
// Those two share CEST 01.001.00 and come out with 4009.22.10 first, the reverse of their order in
// the cell. The semicolon and the quotes of the description stand unescaped, which is the default
// CSV form here.
const char kCsv[] =
    "01.001.00;4009.22.10;Tubos \"A\"; d'água e conexões\n"
    "01.001.00;4009.12.10;Tubos \"A\"; d'água e conexões\n"
    "01.002.00;3815.12.10;Catalisadores\n"
    "02.001.00;8544.42.00;Fios\n";

// The entries and their order are those of kCsv. The apostrophe in "d'água" is doubled to stay
// inside the SQL string literal, while double quotes, the semicolon and accented letters pass
// through unchanged.
const char kSql[] =
    "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01.001.00', '4009.22.10', "
    "'Tubos \"A\"; d''água e conexões');\n"
    "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01.001.00', '4009.12.10', "
    "'Tubos \"A\"; d''água e conexões');\n"
    "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01.002.00', '3815.12.10', "
    "'Catalisadores');\n"
    "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('02.001.00', '8544.42.00', 'Fios');\n";

const char kJson[] =
    "{\"ownsObjects\":true,\"listHelper\":[4],\"items\":["
    "{\"cEST\":\"01.001.00\",\"nCM\":\"4009.22.10\","
    "\"descricao\":\"Tubos \\\"A\\\"; d'\\u00E1gua e conex\\u00F5es\"},"
    "{\"cEST\":\"01.001.00\",\"nCM\":\"4009.12.10\","
    "\"descricao\":\"Tubos \\\"A\\\"; d'\\u00E1gua e conex\\u00F5es\"},"
    "{\"cEST\":\"01.002.00\",\"nCM\":\"3815.12.10\",\"descricao\":\"Catalisadores\"},"
    "{\"cEST\":\"02.001.00\",\"nCM\":\"8544.42.00\",\"descricao\":\"Fios\"}]}\n";

// "parte" holds an "a" that the chapter rewrite turns into a range without numbers.
std::string BadRangePage() {
  return "<table>" + Row("Item", "CEST", "NCM/SH", "Descrição") +
         Row("1.0", "21.001.00", "Capítulo 84 (parte)", "Máquinas") + "</table>";
}

using Result = testing::CliResult;

// The environment keeps its defaults except for the terminal flag. A test that needs another
// field, such as guardarAteOFim or input, builds its own CliEnvironment instead of calling this.
Result RunInProcess(const std::vector<std::string>& args, const std::string& stdinBytes = "",
                    bool errIsTerminal = false) {
  CliEnvironment environment;
  environment.errorIsTerminal = errIsTerminal;
  return testing::RunCliInProcess(args, environment, stdinBytes);
}

using CliTest = rolvane::testing::ScratchDirTest;

// Runs one saved page through the output forms. The case with no format arguments fixes CSV as the
// default, and the SQL case uses the "--format=sql" spelling, so both ways of giving an option its
// value are covered.
TEST_F(CliTest, EachFormatFromASavedPage) {
  WriteFile("page.html", TwoTablePage());
  struct Case {
    std::vector<std::string> format;
    const char* want;
  };
  const Case cases[] = {
      {{}, kCsv},
      {{"--format", "csv"}, kCsv},
      {{"--format", "json"}, kJson},
      {{"--format=sql"}, kSql},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--input", Path("page.html")};
    args.insert(args.end(), c.format.begin(), c.format.end());
    // Index 2 is the first word after "--input" and the path. The case without format words has
    // only two arguments, so the size check keeps the index in range.
    SCOPED_TRACE(args.size() > 2 ? args[2] : "default");
    const Result r = RunInProcess(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
  }
}

// The program's own main hands what a query read over to be freed by the system at exit:
// the result is the same, and what it is handed is freed here once the test lets it go.
TEST_F(CliTest, WhatAQueryReadIsHandedOverOnlyAfterItsResult) {
  WriteFile("page.html", TwoTablePage());
  std::vector<std::shared_ptr<const void>> guardadas;
  CliEnvironment environment;
  // The hook stores into a vector captured by reference, which is declared before the environment
  // and so outlives it. A shared_ptr to const void still destroys the real object correctly,
  // because the deleter travels with the pointer; the object lives until guardadas goes away.
  environment.guardarAteOFim = [&](std::shared_ptr<const void> lida) {
    guardadas.push_back(std::move(lida));
  };
  const testing::CliResult r =
      testing::RunCliInProcess({"--input", Path("page.html")}, environment);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCsv);
  // An assertion that ends the test is needed here, since the next line indexes element 0. The
  // count is also the base for the failed query below, which must leave it at 1.
  ASSERT_EQ(guardadas.size(), 1u);
  EXPECT_NE(guardadas[0], nullptr);
  // A failed query hands nothing over.
  const testing::CliResult falha =
      testing::RunCliInProcess({"--input", Path("missing.html")}, environment);
  EXPECT_EQ(falha.status, 1);
  EXPECT_EQ(guardadas.size(), 1u);
}

// Feeds pages through "--input -" to fix how raw bytes become text before the table is read:
// marks, padding, character set and line breaks. The last part covers a U+0000 in the middle of
// the page, which must fail and not shorten it.
TEST_F(CliTest, StandardInputIsReadLikeADownloadedBody) {
  struct Case {
    const char* name;
    std::string page;
    std::string want;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // The padding string is built with an explicit length of 6, since without it the constructor
  // would stop at the first U+0000 and add nothing. In the Windows-1252 case byte FF becomes ÿ (C3
  // BF in UTF-8) and byte 80 becomes the euro sign (E2 82 AC). In the last case CRLF, LF and CR
  // are each removed with no blank put in their place, so "de\rx" gives "dex".
  const Case cases[] = {
      {"plain", TwoTablePage(), kCsv},
      {"byte order mark dropped", bom + TwoTablePage(), kCsv},
      // A mark that is not at the start is page text like any other.
      {"second byte order mark kept", bom + bom + TwoTablePage(), kCsv},
      // Padding of U+0000 and blanks ends the page; text after a U+0000 fails (below).
      {"cut at U+0000 padding", TwoTablePage() + std::string("\0\0 \r\n\0", 6), kCsv},
      // Not UTF-8 and no charset declared: a page saved in Windows-1252.
      {"invalid UTF-8 is read as Windows-1252",
       "<table>" + Row("Item", "CEST", "NCM", "D") + Row("1", "01", "02", "a\xFF\x80") + "</table>",
       "01;02;a\xC3\xBF\xE2\x82\xAC\n"},
      {"a line break inside a cell joins its words",
       "<table>" + Row("Item", "CEST", "NCM", "D") + Row("1", "01", "02", "Pe\r\nças\nde\rx") +
           "</table>",
       "01;02;Peçasdex\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunInProcess({"--input", "-"}, c.page);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
  }
  // Cut at the U+0000, the page would lose its last table and still pass.
  const std::string head = "<table>" + Row("Item", "CEST", "NCM", "D") + Row("1", "01", "02", "a");
  // head holds all the bytes before the U+0000, so head.size() is that character's position
  // counted from 0, the number the message must give. The row after it is what makes this an
  // error: with only blanks or more U+0000 behind it, the page would be accepted as padded.
  const Result nul = RunInProcess(
      {"--input", "-"}, head + std::string(1, '\0') + Row("2", "03", "04", "b") + "</table>");
  EXPECT_EQ(nul.status, 1);
  EXPECT_EQ(nul.out, "");
  EXPECT_EQ(nul.err, "A página tem um caractere U+0000 no byte " + std::to_string(head.size()) +
                         " (contado a partir de 0) seguido de mais texto: lida só até ali, ela "
                         "ficaria incompleta.\n");
}

TEST_F(CliTest, AllowedEmptyTableGivesNoLinesOrTheEmptyJsonList) {
  const std::string page = "<table>" + Row("Item", "CEST", "NCM", "D") + "</table>";
  // Two kinds of emptiness are tried: no bytes at all, and a table that has only its header row.
  // Both must give the same output.
  for (const std::string& empty : {std::string(), page}) {
    EXPECT_EQ(RunInProcess({"--input", "-", "--allow-empty"}, empty).out, "");
    EXPECT_EQ(RunInProcess({"--input", "-", "--format", "sql", "--allow-empty"}, empty).out, "");
    // "--min-entries 0" permits an empty result just as "--allow-empty" does. JSON still prints a
    // complete document, with items as null and not as an empty list, while CSV and SQL print
    // nothing.
    EXPECT_EQ(RunInProcess({"--input", "-", "--format", "json", "--min-entries", "0"}, empty).out,
              "{\"ownsObjects\":true,\"listHelper\":[0],\"items\":null}\n");
  }
}

// Status 2 is kept for a wrong command line, apart from the 1 of a query that failed, so a calling
// script can tell them apart. Standard output must stay empty, since a caller may be piping it on
// as the table.
TEST_F(CliTest, BadUsageExitsWithTwoAndWritesNoResult) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The format names are case-sensitive, so "CSV" is refused like "xml". "--output=" with nothing
  // after the sign is refused too, and giving "--url" twice is an error even though a
  // last-one-wins rule would be possible.
  const Case cases[] = {
      {{"--bogus"}, "argumento inesperado '--bogus'"},
      {{"page.html"}, "argumento inesperado 'page.html'"},
      {{"--url"}, "--url precisa de um valor"},
      {{"--input"}, "--input precisa de um valor"},
      {{"--output"}, "--output precisa de um valor"},
      {{"--output="}, "--output"},
      {{"--format", "xml"}, "formato desconhecido 'xml'"},
      {{"--format", "CSV"}, "formato desconhecido 'CSV'"},
      {{"--url", "http://a", "--input", "b"}, "use --url ou --input, não os dois"},
      {{"--url", "http://a", "--url", "http://b"}, "--url foi dada mais de uma vez"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const Result r = RunInProcess(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The message is searched for as a part of the text, so the wording around it may change
    // without touching this table. A mention of "--help" is required besides it.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

// An option name in the place of a value must not be swallowed as that value. Otherwise "--output
// --vigente" would write a file called "--vigente" and silently lose the option.
TEST_F(CliTest, AnOptionWhereAValueBelongsIsAMissingValue) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The option reported is the one left without its value, even when valid options come before it,
  // as in "--vigente --relatorio --historico". A lone "--" counts as a missing value as well.
  const Case cases[] = {
      {{"--output", "--vigente"}, "--output precisa de um valor"},
      {{"--sqlite", "--vigente"}, "--sqlite precisa de um valor"},
      {{"--vigente", "--relatorio", "--historico"}, "--relatorio precisa de um valor"},
      {{"--url", "--input"}, "--url precisa de um valor"},
      {{"--input", "--digits"}, "--input precisa de um valor"},
      {{"--charset", "--digits"}, "--charset precisa de um valor"},
      {{"--prazo", "--digits"}, "--prazo precisa de um valor"},
      {{"--tentativas", "--digits"}, "--tentativas precisa de um valor"},
      {{"--format", "--csv-quote"}, "--format precisa de um valor"},
      {{"--format", "sql", "--table", "--digits"}, "--table precisa de um valor"},
      {{"--format", "sql", "--sql-dialect", "--digits"}, "--sql-dialect precisa de um valor"},
      {{"--min-entries", "--allow-empty"}, "--min-entries precisa de um valor"},
      {{"--output", "a", "--diferencas", "--sem-mudanca-sai-3"},
       "--diferencas precisa de um valor"},
      {{"--ncm", "--digits"}, "--ncm precisa de um valor"},
      {{"--vigente-em", "--historico"}, "--vigente-em precisa de um valor"},
      {{"--vigente", "--alteracoes-desde", "--digits"}, "--alteracoes-desde precisa de um valor"},
      {{"--output", "--"}, "--output precisa de um valor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = RunInProcess(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Compared in full, unlike the other usage test: the program name, the message, and one line
    // pointing to the help.
    EXPECT_EQ(r.err, std::string("rolvane-cli: ") + c.message +
                         "\nUse 'rolvane-cli --help' para ver as opções.\n");
  }
  // None of the refused commands may have created a file in the scratch directory. This has to be
  // checked before page files are written to it below.
  EXPECT_TRUE(Names().empty());

  // A file really named so: after "--", or with "=".
  const std::string page =
      "<table>" + Row("Item", "CEST", "NCM", "D") + Row("1", "01", "02", "a") + "</table>";
  WriteFile("p.html", page);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--output", "--", Path("--vigente")},
        std::vector<std::string>{"--output=" + Path("--vigente")}}) {
    // Clears the result of the previous spelling, so that ReadFile cannot pass on an old file and
    // no earlier output is there to be compared. On the first pass there is nothing to remove,
    // which filesystem::remove reports by its return value, not as an error.
    std::filesystem::remove(Path("--vigente"));
    std::vector<std::string> all = {"--input", Path("p.html")};
    all.insert(all.end(), args.begin(), args.end());
    const Result r = RunInProcess(all);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("--vigente"), "01;02;a\n");
  }
  // A standard input or output of "-" is a value, not an option.
  EXPECT_EQ(RunInProcess({"--input", "-"}, page).status, 0);
}

// Help and version are asked-for results: they go to standard output with status 0, so they can be
// piped, and help leaves standard error empty.
TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const Result r = RunInProcess({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* part :
         {"Uso: rolvane-cli", "--url URL", "--input ARQUIVO", "--format FORMATO",
          "--output ARQUIVO", "Códigos de saída", "/legislacao/convenios/2015/cv146_15"}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
  }
  const Result v = RunInProcess({"--version"});
  EXPECT_EQ(v.status, 0);
  // rfind with position 0 can match only at the very start, so this is a "begins with" check. The
  // library names below carry a leading line break for a like reason: they must start a line.
  EXPECT_EQ(v.out.rfind("rolvane-cli ", 0), 0u) << v.out;
  EXPECT_EQ(v.out.back(), '\n');
  // The libraries it runs on, one a line, each with a version.
  for (const char* library : {"\nlibcurl ", "\nOpenSSL ", "\nlibxml2 ", "\nSQLite "})
    EXPECT_NE(v.out.find(library), std::string::npos) << library << " in " << v.out;
  // --help wins over a query: nothing is read.
  EXPECT_EQ(RunInProcess({"--input", Path("missing.html"), "--help"}).status, 0);
}

TEST_F(CliTest, UnreadableInputFailsWithOne) {
  struct Case {
    std::string path;
    std::string message;
  };
  // The second case passes the scratch directory itself. It gets its own reason, "é uma pasta",
  // and the verb differs too: a missing file cannot be opened, a directory cannot be read.
  const Case cases[] = {
      {Path("missing.html"),
       "não foi possível abrir '" + Path("missing.html") + "': arquivo ou pasta inexistente\n"},
      {dir_, "não foi possível ler '" + dir_ + "': é uma pasta\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result r = RunInProcess({"--input", c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
  }
}

// The expected text is not written out here but taken from TLeituraCEST itself, so the command
// line and the window cannot drift apart in what they say about the same failure.
TEST_F(CliTest, AFailedDownloadShowsTheWindowsErrorText) {
  // The reply has no Content-Length; under HTTP/1.0 the body then ends when the connection closes.
  LoopbackServer server([](const std::string&) {
    return std::string("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\nsem tabela");
  });
  const std::string url = server.Url("/legislacao/convenios/2015/cv146_15");

  // The text the window's error box shows for the same address.
  std::string want;
  // Reads the same address straight through the reading class and keeps its error text, converted
  // to UTF-8. FAIL returns from the test, so the code below does not go on with an empty text if
  // the download should succeed.
  try {
    TLeituraCEST leitura;
    leitura.SetURL(Utf8ToText(url));
    leitura.Ler();
    FAIL() << "the download did not fail";
  } catch (const Exception& e) {
    want = TextToUtf8(TextoDoErro(e.Message()));
  }
  // The command line ends its message with a line break whether or not the text brings one, so the
  // expected text gets one only where it is missing.
  if (want.back() != '\n')
    want += '\n';
  // With LF line ends on the command line.
  for (size_t at = want.find("\r\n"); at != std::string::npos; at = want.find("\r\n", at))
    want.erase(at, 1);

  // The format only shapes a result, so the error must be the same text for the three of them.
  for (const char* format : {"csv", "json", "sql"}) {
    SCOPED_TRACE(format);
    const Result r = RunInProcess({"--url", url, "--format", format});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(r.err.rfind("Erro HTTP: 404 Not Found\n", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    // The message ends with its own line break: no full stop, no second break.
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "a\n") << r.err;
  }
}

// The conversion error text arrives without final punctuation. The command line adds the full
// stop, then a second line with the CEST and the NCM text of the entry, so the user can find the
// row in the page.
TEST_F(CliTest, AFailedConversionGainsAFullStopAndItsEntry) {
  WriteFile("bad-range.html", BadRangePage());
  const Result r = RunInProcess({"--input", Path("bad-range.html")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "'' is not a valid integer value.\nCEST 21.001.00, NCM \"Capítulo 84 (parte)\"\n");
}

TEST_F(CliTest, EachFormatFromALoopbackDownload) {
  const std::string page = TwoTablePage();
  // The handler captures page by reference, so page must be declared before the server and outlive
  // it.
  LoopbackServer server([&](const std::string&) { return LoopbackServer::Ok(page); });
  struct Case {
    const char* format;
    const char* want;
  };
  for (const Case& c : {Case{"csv", kCsv}, Case{"json", kJson}, Case{"sql", kSql}}) {
    SCOPED_TRACE(c.format);
    const Result r = RunInProcess({"--url", server.Url("/cv146_15"), "--format", c.format});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(r.err, "");
  }
}

// With standard error marked as a terminal, the progress line is drawn with carriage returns and
// wiped at the end, leaving standard output exactly as without progress.
TEST_F(CliTest, ProgressIsDrawnOnATerminalAndErased) {
  const std::string page = TwoTablePage();
  LoopbackServer server([&](const std::string&) { return LoopbackServer::Ok(page); });
  const Result r = RunInProcess({"--url", server.Url("/")}, "", /*errIsTerminal=*/true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kCsv);
  const std::string total = std::to_string(page.size());
  EXPECT_NE(r.err.find("Baixando: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" bytes"), std::string::npos) << r.err;
  // The line is erased: it ends with a carriage return after blanks, no line break in it.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\r');
  EXPECT_EQ(r.err.find('\n'), std::string::npos) << r.err;
  // Searching from size - 2 skips the final carriage return and finds the one before it. Between
  // the two there may be only blanks. With "\rabc\r   \r", 9 characters long, the search gives
  // index 4, and the first non-blank from index 5 on is index 8, the last character.
  const size_t lastDraw = r.err.rfind('\r', r.err.size() - 2);
  ASSERT_NE(lastDraw, std::string::npos);
  EXPECT_EQ(r.err.find_first_not_of(' ', lastDraw + 1), r.err.size() - 1) << r.err;
}

TEST_F(CliTest, ProgressLineDoesNotStayBeforeAnErrorMessage) {
  LoopbackServer server(
      [](const std::string&) { return std::string("HTTP/1.0 500 Internal Server Error\r\n\r\n"); });
  const Result r = RunInProcess({"--url", server.Url("/")}, "", /*errIsTerminal=*/true);
  EXPECT_EQ(r.status, 1);
  // The position is needed, not just the presence: what stands directly before the message decides
  // whether it starts on a clean line.
  const size_t message = r.err.find("Erro HTTP: 500");
  ASSERT_NE(message, std::string::npos) << r.err;
  // Whatever was drawn before is erased first, so the message starts a clean line.
  EXPECT_TRUE(message == 0 || r.err[message - 1] == '\r') << r.err;
}

// Runs the failing queries first against an existing output file, then a good one, so the old
// contents are known to have survived up to the one run that may replace them.
TEST_F(CliTest, OutputFileIsReplacedOnlyOnSuccess) {
  WriteFile("page.html", TwoTablePage());
  WriteFile("bad-range.html", BadRangePage());
  WriteFile("cest.csv", "good old table\n");
  // 0640 differs both from the 0600 of a private temporary file and from the 0644 that the common
  // umask 022 gives a new file, so the mode check at the end can tell a kept mode from a fresh
  // one.
  ASSERT_EQ(::chmod(Path("cest.csv").c_str(), 0640), 0);

  LoopbackServer failing(
      [](const std::string&) { return std::string("HTTP/1.0 503 Service Unavailable\r\n\r\n"); });
  struct Failure {
    const char* name;
    std::vector<std::string> args;
  };
  // The failures happen at different stages: the input cannot be opened, the download is refused,
  // or the page is read but an entry cannot be converted. In the last case work is already well
  // under way when the output must be left alone.
  const Failure failures[] = {
      {"missing page", {"--input", Path("missing.html")}},
      {"failed download", {"--url", failing.Url("/")}},
      {"failed conversion", {"--input", Path("bad-range.html")}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    std::vector<std::string> args = f.args;
    args.insert(args.end(), {"--output", Path("cest.csv")});
    const Result r = RunInProcess(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile("cest.csv"), "good old table\n");
    // The three names are page.html, bad-range.html and cest.csv; a fourth would be a leftover.
    EXPECT_EQ(Names().size(), 3u) << "a temporary file was left behind";
  }

  const Result ok = RunInProcess({"--input", Path("page.html"), "--output", Path("cest.csv")});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "");
  // The old contents are not in CSV form, so they cannot be compared with the new result. That is
  // only a notice on standard error: the status stays 0 and the file is still replaced.
  EXPECT_EQ(ok.err, "rolvane-cli: '" + Path("cest.csv") +
                        "' não está na forma csv (linha 1); não foi comparado com o novo "
                        "resultado\n");
  EXPECT_EQ(ReadFile("cest.csv"), kCsv);
  EXPECT_EQ(Names().size(), 3u) << "a temporary file was left behind";
#ifndef _WIN32
  // POSIX modes; on Windows a file takes its folder's permissions.
  struct stat st {};
  ASSERT_EQ(::stat(Path("cest.csv").c_str(), &st), 0);
  // The mask 07777 drops the file type bits of st_mode and keeps the permission bits along with
  // setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file keeps its mode";
#endif
}

TEST_F(CliTest, OutputFileIsCreatedWhenMissing) {
  WriteFile("page.html", TwoTablePage());
  const Result r =
      RunInProcess({"--input", Path("page.html"), "--format", "sql", "--output", Path("new.sql")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("new.sql"), kSql);
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(Path("new.sql").c_str(), &st), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once on the next line.
  // The mask belongs to the whole process, and a file created between the two calls would get
  // unmasked permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A new file must get the mode an ordinary create would give it: with umask 022, 0666 & ~022 is
  // 0644.
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << "not left private like a temporary file";
#endif
}

TEST_F(CliTest, UnwritableOutputFailsWithOne) {
  WriteFile("page.html", TwoTablePage());
  struct Case {
    const char* name;
    std::string target;
    const char* reason;
  };
  // The page itself is readable in both cases, so the failure can come only from the target. The
  // message names the target the user gave, not a temporary name, and only the reason differs.
  const Case cases[] = {
      {"missing directory", Path("no/such/dir/cest.csv"), "arquivo ou pasta inexistente"},
      {"a directory", dir_, "é uma pasta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunInProcess({"--input", Path("page.html"), "--output", c.target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "rolvane-cli: não foi possível criar o arquivo de '" + c.target +
                         "': " + c.reason + "\n");
    // Only page.html may be in the scratch directory.
    EXPECT_EQ(Names().size(), 1u) << "a temporary file was left behind";
  }
}

// A standard output that refuses every byte (a full disk, a closed descriptor).
class RefusingBuffer : public std::streambuf {
 protected:
  // The buffer sets no put area, so a write of a single character always arrives here; returning
  // eof makes the stream set badbit.
  int_type overflow(int_type) override { return traits_type::eof(); }
  // Block writes come this way instead. Reporting 0 characters taken makes the stream fail, so
  // both paths have to be overridden for a refusal of every byte.
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Calls RunCli directly, because the test needs its own output stream. The query itself succeeds,
// so the status 1 can come only from the write that failed; reporting 0 would let a script take a
// lost table for a good one.
TEST_F(CliTest, AFailedWriteToStandardOutputIsNoSuccess) {
  RefusingBuffer buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  std::istringstream in(TwoTablePage());
  CliEnvironment environment;
  // The environment holds only the address of the stream, so in has to live until RunCli returns.
  environment.input = &in;
  EXPECT_EQ(RunCli({"--input", "-"}, out, err, environment), 1);
  EXPECT_NE(err.str().find("saída padrão"), std::string::npos) << err.str();
}

TEST_F(CliTest, NoStandardInputIsAnError) {
  std::ostringstream out;
  std::ostringstream err;
  // A default CliEnvironment has no input stream set. Asking for "-" must then end with status 1
  // and some message; the test leaves its wording open.
  EXPECT_EQ(RunCli({"--input", "-"}, out, err, CliEnvironment{}), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(err.str().empty());
}

}  // namespace
}  // namespace rolvane
