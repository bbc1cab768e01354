// The real rolvane-cli executable with --vigente, on the fixture pages of the table in
// force: every form and sink, a saved page, standard input and a download, --segmento,
// warnings, --strict and the guards.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/vigente_query.h"
#include "core/encoding.h"
#include "core/entries.h"
#include "output/forms.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scratch_dir.h"
#include "vigente/leitura_vigente.h"

namespace rolvane {
namespace {

using rolvane::testing::LoopbackServer;
using Result = rolvane::testing::ProgramResult;

// Debian's interpreter, with its python3-openpyxl (another python3 may come first on PATH).
constexpr char kPython[] = "/usr/bin/python3";

// The folder comes from a macro set when the test is compiled, so the tests do not depend on the
// directory they are started from.
std::string FixturePath(const std::string& name) {
  return std::string(ROLVANE_VIGENTE_FIXTURES) + "/" + name;
}

std::string Fixture(const std::string& name) {
  // Read in binary, so that line breaks and non-UTF-8 bytes arrive as they are in the file. A
  // missing fixture is reported by name and gives an empty string, and the test goes on.
  std::ifstream in(FixturePath(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// This is the path, for --input; tests that need the page's bytes read it through Fixture().
const std::string kShapes = FixturePath("council_shapes.html");
// The segment as this page's entries carry it: the annex number and its title joined by a dash.
const char kAnexoI[] = "ANEXO I - AUTOPEÇAS";
const char kAnexoII[] = "ANEXO II - BEBIDAS ALCOÓLICAS, EXCETO CERVEJA E CHOPE";

// The council's shapes in the table in force, as CSV.
const char kShapesCsv[] =
    "01.001.00;8421.39.20;Catalisadores em colmeia cerâmica & metálica\n"
    "01.001.00;8708.29.99;Catalisadores em colmeia cerâmica & metálica\n"
    "01.002.00;3917;Tubos e seus acessórios\n"
    "02.001.00;2205;Vermutes & outros vinhos\n"
    "02.001.00;2208.90.00;Vermutes & outros vinhos\n";

// The bytes of a text form for the library's entries of a page.
std::string LibraryBytes(const std::string& page, const TOpcoesTexto& opcoes, bool segmento) {
  // The page goes through the library the way the program is expected to do it: text decoded,
  // entries read, then written in the chosen form. Comparing the two shows that the command line
  // adds and loses nothing.
  TLeituraVigente leitura;
  leitura.LerTexto(Utf8ToText(page));
  const TListaEntradas entradas(leitura.TomarEntradas(), segmento);
  std::string out;
  // The writer passes its output to a callback, which may be called more than once, so the pieces
  // are appended.
  EscreverEntradasUtf8(entradas, opcoes, [&](std::string_view bytes) { out += bytes; });
  return out;
}

std::string FirstLine(const std::string& text) {
  // The line break is kept in the result. For a text without one, npos + 1 wraps to 0 and the
  // result is empty, so output that was cut short does not match an expected line.
  return text.substr(0, text.find('\n') + 1);
}

class CliVigenteTest : public rolvane::testing::ScratchDirTest {
 protected:
  Result Cli(std::vector<std::string> args, const std::string& stdinBytes = "") {
    args.insert(args.begin(), ROLVANE_CLI);
    return rolvane::testing::RunProgram(args, dir_, stdinBytes);
  }

  // The rows of a table as "CEST|NCM|CONTEUDO|SEGMENTO" lines, through the SQLite library.
  std::string Rows(const std::string& db, const std::string& columns) {
    // The caller chooses the columns, and the row takes its width from the statement. The table is
    // fixed to CEST, the default name, which the tests using this helper leave as it is.
    std::string rows;
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT " + columns + " FROM CEST ORDER BY rowid";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &select, nullptr) == SQLITE_OK) {
      while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(select); ++i) {
          // SQLite gives a null pointer for NULL, and a std::string cannot be built from one.
          // Printed as "(null)", such a column shows up in the comparison.
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
          rows += (i > 0 ? "|" : "") + std::string(text == nullptr ? "(null)" : text);
        }
        rows += '\n';
      }
    } else {
      ADD_FAILURE() << sqlite3_errmsg(handle);
    }
    sqlite3_finalize(select);
    sqlite3_close(handle);
    return rows;
  }
};

TEST_F(CliVigenteTest, EachTextFormFromASavedPageStandardInputAndADownload) {
  const std::string page = Fixture("council_shapes.html");
  // Ties the library's output to the written table first. The loop below then uses the library as
  // its measure, and without this an error shared by library and program would pass.
  EXPECT_EQ(LibraryBytes(page, {}, false), kShapesCsv);
  // Served with CR LF line breaks: the wrapped description still reads with a space.
  std::string crlf;
  for (char c : page)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The lambda holds crlf by reference, so the string is declared before the server and outlives
  // it. The request path is ignored: the same page answers whatever is asked.
  LoopbackServer server([&](const std::string&) { return LoopbackServer::Ok(crlf); });
  const struct {
    const char* name;
    TFormaResultado forma;
  } forms[] = {{"csv", TFormaResultado::CSV},
               {"json", TFormaResultado::Json},
               {"sql", TFormaResultado::InsertInto},
               {"jsonl", TFormaResultado::JsonLinhas}};
  // Three ways in, one expected text: it is computed once for each form from the page with its own
  // line breaks, and file, standard input and download must all give it.
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    TOpcoesTexto opcoes;
    opcoes.forma = f.forma;
    const std::string want = LibraryBytes(page, opcoes, false);
    const Result fromFile = Cli({"--vigente", "--input", kShapes, "--format", f.name});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, want);
    EXPECT_EQ(fromFile.err, "");
    // The options come in another order than above, which must make no difference; "-" stands for
    // standard input.
    const Result fromStdin = Cli({"--format", f.name, "--vigente", "--input", "-"}, page);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, want);
    const Result download = Cli({"--vigente", "--url", server.Url("/cv"), "--format", f.name});
    EXPECT_EQ(download.status, 0) << download.err;
    // The served page has CR LF breaks while want was made from the page as stored, so a carriage
    // return that reached a description would show here.
    EXPECT_EQ(download.out, want);
    EXPECT_EQ(download.err, "");
  }
  // The loop compares the program with the library, so the SQL and JSON Lines forms are also
  // pinned to a literal line each.
  EXPECT_EQ(FirstLine(Cli({"--vigente", "--input", kShapes, "--format", "sql"}).out),
            "INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES ('01.001.00', '8421.39.20', "
            "'Catalisadores em colmeia cerâmica & metálica');\n");
  EXPECT_EQ(FirstLine(Cli({"--vigente", "--input", kShapes, "--format", "jsonl"}).out),
            "{\"cest\":\"01.001.00\",\"ncm\":\"8421.39.20\",\"descricao\":\"Catalisadores em "
            "colmeia cerâmica & metálica\"}\n");
}

TEST_F(CliVigenteTest, SegmentoInEveryFormThatTakesIt) {
  const Result csv = Cli({"--vigente", "--segmento", "--input", kShapes});
  EXPECT_EQ(csv.status, 0) << csv.err;
  // The segment is a fourth field at the end of the line. It follows the annex in which the entry
  // stands: three entries under the first, two under the second.
  EXPECT_EQ(csv.out, std::string("01.001.00;8421.39.20;Catalisadores em colmeia cerâmica & "
                                 "metálica;") +
                         kAnexoI +
                         "\n01.001.00;8708.29.99;Catalisadores em colmeia cerâmica "
                         "& metálica;" +
                         kAnexoI + "\n01.002.00;3917;Tubos e seus acessórios;" + kAnexoI +
                         "\n02.001.00;2205;Vermutes & outros vinhos;" + kAnexoII +
                         "\n02.001.00;2208.90.00;Vermutes & outros vinhos;" + kAnexoII + "\n");
  EXPECT_EQ(FirstLine(Cli({"--vigente", "--segmento", "--input", kShapes, "--format", "sql"}).out),
            std::string("INSERT INTO CEST (CEST, NCM, CONTEUDO, SEGMENTO) VALUES ('01.001.00', "
                        "'8421.39.20', 'Catalisadores em colmeia cerâmica & metálica', '") +
                kAnexoI + "');\n");
  EXPECT_EQ(
      FirstLine(Cli({"--vigente", "--segmento", "--input", kShapes, "--format", "jsonl"}).out),
      std::string("{\"cest\":\"01.001.00\",\"ncm\":\"8421.39.20\",\"descricao\":\"Catalisadores "
                  "em colmeia cerâmica & metálica\",\"segmento\":\"") +
          kAnexoI + "\"}\n");

  // --sqlite: a SEGMENTO column.
  const std::string db = Path("erp.db");
  const Result sqlite = Cli({"--vigente", "--segmento", "--input", kShapes, "--sqlite", db});
  ASSERT_EQ(sqlite.status, 0) << sqlite.err;
  EXPECT_EQ(sqlite.out, "");
  // Five rows in page order. CONTEUDO is left out of the query, as the segment is what this step
  // checks.
  EXPECT_EQ(Rows(Path("erp.db"), "CEST, NCM, SEGMENTO"),
            std::string("01.001.00|8421.39.20|") + kAnexoI + "\n01.001.00|8708.29.99|" + kAnexoI +
                "\n01.002.00|3917|" + kAnexoI + "\n02.001.00|2205|" + kAnexoII +
                "\n02.001.00|2208.90.00|" + kAnexoII + "\n");

  // xlsx: a Segmento column, read back by openpyxl.
  WriteFile("read.py",
            "import sys, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "for row in ws.iter_rows(max_row=2):\n"
            "    print('|'.join(str(c.value) for c in row))\n");
  // The script prints two rows, the heading and the first entry, enough to see that the fourth
  // column has both a title and a value.
  const Result xlsx = Cli({"--vigente", "--segmento", "--input", kShapes, "--format", "xlsx",
                           "--output", Path("cest.xlsx")});
  ASSERT_EQ(xlsx.status, 0) << xlsx.err;
  const Result read =
      rolvane::testing::RunProgram({kPython, Path("read.py"), Path("cest.xlsx")}, dir_);
  ASSERT_EQ(read.status, 0) << read.err << " (scripts/setup.sh installs python3-openpyxl)";
  EXPECT_EQ(read.out, std::string("CEST|NCM|Descrição|Segmento\n01.001.00|8421.39.20|"
                                  "Catalisadores em colmeia cerâmica & metálica|") +
                          kAnexoI + "\n");

  // The window's JSON document has no place for it.
  const Result json = Cli({"--vigente", "--segmento", "--input", kShapes, "--format", "json"});
  // Status 2 is bad usage, told apart from the 1 of a run that failed. It is found from the
  // options, so nothing has been written to standard output.
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.out, "");
  EXPECT_NE(json.err.find("--segmento não vale para --format json"), std::string::npos) << json.err;
}

TEST_F(CliVigenteTest, TheOtherOptionsWorkTheSame) {
  // firstLine is compared as a prefix of the output, so a case needs just enough text to show its
  // option at work. With --csv-quote that is the heading line, which plain CSV does not have.
  const struct {
    std::vector<std::string> args;
    std::string firstLine;
  } cases[] = {
      {{"--digits"}, "0100100;84213920;Catalisadores em colmeia cerâmica & metálica\n"},
      {{"--format", "sql", "--sql-dialect", "sqlserver", "--table", "cest_vigente"},
       "INSERT INTO [cest_vigente] (CEST, NCM, CONTEUDO) VALUES (N'01.001.00', N'8421.39.20', "
       "N'Catalisadores em colmeia cerâmica & metálica');\n"},
      {{"--csv-quote", "--segmento"}, "CEST;NCM;Descrição;Segmento\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--vigente", "--input", kShapes};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front());
    const Result r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, c.firstLine.size()), c.firstLine);
  }
  // A saved page in Windows-1252, as its charset declaration says.
  WriteFile("cp1252.html",
            "<meta charset=\"windows-1252\"><p>ANEXO I</p><p>AUTOPE\xC7"
            "AS</p><table><tr><td>1</td><td>01.001.00</td><td>8708</td><td>Pe\xE7"
            "as</td></tr></table>");
  // In Windows-1252 the bytes C7 and E7 are Ç and ç, and the output has them in UTF-8. The page
  // gives the annex number and its title in two paragraphs, which become the single name in
  // kAnexoI. The first cell of the row, the item number, is not part of the result.
  const Result cp1252 = Cli({"--vigente", "--segmento", "--input", Path("cp1252.html")});
  EXPECT_EQ(cp1252.status, 0) << cp1252.err;
  EXPECT_EQ(cp1252.out, std::string("01.001.00;8708;Peças;") + kAnexoI + "\n");
}

TEST_F(CliVigenteTest, TheGuardsCountTheTableInForce) {
  // Five entries in force (the exact reading of the same page gives more).
  const Result few = Cli({"--vigente", "--input", kShapes, "--min-entries", "6"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.out, "");
  EXPECT_EQ(few.err,
            "rolvane-cli: a página deu 5 entradas, menos que --min-entries 6; nada foi "
            "gravado.\n");
  // The limit is inclusive: five entries fail a minimum of 6 and satisfy a minimum of 5.
  EXPECT_EQ(Cli({"--vigente", "--input", kShapes, "--min-entries", "5"}).status, 0);

  // The same file serves both runs, so their order matters: the refused run must leave this line
  // in place, and the allowed one then replaces it with an empty file.
  WriteFile("cest.csv", "yesterday\n");
  const Result empty =
      Cli({"--vigente", "--input", FixturePath("no_data_row.html"), "--output", Path("cest.csv")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("a página não deu nenhuma entrada"), std::string::npos) << empty.err;
  EXPECT_EQ(ReadFile("cest.csv"), "yesterday\n");
  const Result allowed = Cli({"--vigente", "--input", FixturePath("no_data_row.html"),
                              "--allow-empty", "--output", Path("cest.csv")});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  // With --allow-empty an empty result is a result: the file is emptied, not left with the old
  // line.
  EXPECT_EQ(ReadFile("cest.csv"), "");
}

TEST_F(CliVigenteTest, TheDefaultReadingOfTheSamePageIsUnchanged) {
  // The exact reading keeps its junk on this page; --vigente leaves it as it was.
  const Result r = Cli({"--input", kShapes});
  EXPECT_EQ(r.status, 0) << r.err;
  // Without --vigente the words around the page's line break run together and &amp; stays
  // undecoded; kShapesCsv has the same description as "colmeia cerâmica & metálica".
  EXPECT_NE(r.out.find("01.001.00;7-2;Catalisadores em colmeiacerâmica &amp; metálica\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("01.002.00;9-2verde;Tubos antigos\n"), std::string::npos);
  // A revoked item is an ordinary entry in this reading, whereas 01.003.00 does not occur in
  // kShapesCsv at all.
  EXPECT_NE(r.out.find("01.003.00;4016.93.00;Revogado pelo Conv. ICMS 5/21\n"), std::string::npos);
}

TEST_F(CliVigenteTest, WarningsGoToStandardErrorAndStrictFails) {
  const std::string page = FixturePath("unreadable_chapter.html");
  const Result lenient = Cli({"--vigente", "--input", page});
  EXPECT_EQ(lenient.status, 0) << lenient.err;
  // An NCM text that cannot be expanded stays an entry as it was written, and the readable 8504.40
  // of the same item stands beside it.
  EXPECT_EQ(lenient.out,
            "21.001.00;8504.40;Máquinas\n"
            "21.001.00;Capítulo 84 (parte);Máquinas\n"
            "21.002.00;Capítulo 40, exceto 4001;Borracha\n");
  // One warning for each text left as written, naming its CEST and the reason. They go to standard
  // error, so the data on standard output can still be piped.
  EXPECT_EQ(
      lenient.err,
      "rolvane-cli: aviso: CEST 21.001.00: a entrada NCM 'Capítulo 84 (parte)' fica como "
      "escrita: '' não é um número inteiro válido\n"
      "rolvane-cli: aviso: CEST 21.002.00: a entrada NCM 'Capítulo 40, exceto 4001' fica como "
      "escrita: dá 'xc', que não é um código NCM\n");

  WriteFile("cest.csv", "yesterday\n");
  const Result strict =
      Cli({"--vigente", "--strict", "--input", page, "--output", Path("cest.csv")});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "");
  // Strict stops at the first such text: 21.002.00, which gets its own warning in the lenient run,
  // is not mentioned.
  EXPECT_EQ(strict.err,
            "CEST 21.001.00: a entrada NCM 'Capítulo 84 (parte)' não se expande: '' não é um "
            "número inteiro válido.\n");
  // The strict failure comes before the output file is replaced.
  EXPECT_EQ(ReadFile("cest.csv"), "yesterday\n");
}

TEST_F(CliVigenteTest, ItsOptionsWithoutVigenteAreBadUsage) {
  for (const char* option : {"--strict", "--segmento"}) {
    SCOPED_TRACE(option);
    const Result r = Cli({option, "--input", FixturePath("plain_markup.html")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // A test for the start of the message, which leaves room for the hint that follows it.
    EXPECT_EQ(r.err.rfind(std::string("rolvane-cli: ") + option + " só vale com --vigente\n", 0),
              0u)
        << r.err;
  }
}

const std::string kNovember = FixturePath("november_2026_page.html");
// Two kinds of warning: a line of its own for an NCM text left as written, and one closing line
// that sums up the page's other findings by count. The report test further down lists the same
// findings one by one, so a change to the fixture page has to be carried into both.
const char kNovemberWarnings[] =
    "rolvane-cli: aviso: CEST 17.024.00: a entrada NCM 'Capítulo 19 (parte)' fica como escrita: '' "
    "não é um número inteiro válido\n"
    "rolvane-cli: aviso: a página tem 1 nota sem item, 1 redação anterior impressa como atual, "
    "1 nota que nomeia outro item, 1 linha repetida, 1 par CEST e NCM em vigor com dois textos, "
    "1 linha ignorada (--relatorio ARQUIVO lista cada um)\n";

TEST_F(CliVigenteTest, TheNovember2026PageOnAReferenceDateInTheTextForms) {
  // --vigente-em is enough by itself; --vigente need not be given with it. The fixed date keeps
  // the expected text independent of the day on which the test runs.
  const Result inForce = Cli({"--vigente-em", "2026-12-21", "--input", kNovember});
  EXPECT_EQ(inForce.status, 0) << inForce.err;
  EXPECT_EQ(inForce.out, Fixture("november_2026_page.in_force.csv"));
  EXPECT_EQ(inForce.err, kNovemberWarnings);

  // One expected history for two pages, so the different markup and encoding of the second must
  // not show in a single byte of the result.
  const std::string history = Fixture("november_2026_page.history.csv");
  for (const char* page :
       {"november_2026_page.html", "november_2026_page_older_classes_1252.html"}) {
    const Result r = Cli(
        {"--vigente", "--vigente-em", "2026-12-21", "--historico", "--input", FixturePath(page)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, history) << page;
  }

  // The history has eleven columns where the table in force has three. Its SQL goes into
  // CEST_HISTORICO unless --table names another table. A change counts from both sides: for
  // 17.002.01 the wording that began on 2024-06-01 and the one that ended on 2024-05-31 are both
  // listed.
  const struct {
    std::vector<std::string> args;
    std::string firstLines;
  } cases[] = {
      {{"--historico", "--csv-quote"},
       "anexo;item;cest;ncm;descricao;situacao;inicio;fim;ato;segmento_codigo;segmento\r\n"
       "II;1.0;01.001.00;8421.39.20;Catalisadores em colmeia cerâmica ou metálica;vigente;;;;01;"
       "Autopeças\r\n"},
      {{"--historico", "--format", "jsonl", "--digits"},
       "{\"anexo\":\"II\",\"item\":\"1.0\",\"cest\":\"0100100\",\"ncm\":\"84213920\","
       "\"descricao\":\"Catalisadores em colmeia cerâmica ou metálica\",\"situacao\":\"vigente\","
       "\"inicio\":\"\",\"fim\":\"\",\"ato\":\"\",\"segmento_codigo\":\"01\",\"segmento\":"
       "\"Autopeças\"}\n"},
      {{"--historico", "--format", "sql"},
       "INSERT INTO CEST_HISTORICO (anexo, item, cest, ncm, descricao, situacao, inicio, fim, "
       "ato, segmento_codigo, segmento) VALUES ('II', '1.0', '01.001.00', '8421.39.20', "
       "'Catalisadores em colmeia cerâmica ou metálica', 'vigente', '', '', '', '01', "
       "'Autopeças');\n"},
      {{"--historico", "--format", "sql", "--table", "hist", "--sql-dialect", "sqlserver"},
       "INSERT INTO [hist] (anexo, item, cest, ncm, descricao, situacao, inicio, fim, ato, "
       "segmento_codigo, segmento) VALUES (N'II', N'1.0', N'01.001.00', N'8421.39.20', "
       "N'Catalisadores em colmeia cerâmica ou metálica', N'vigente', N'', N'', N'', N'01', "
       "N'Autopeças');\n"},
      // What changed since a load of 2024-01-01, for the nightly job's mail.
      {{"--alteracoes-desde", "2024-01-01"},
       "XVII;2.1;17.002.01;1905.90.90;Biscoitos e bolachas;vigente;2024-06-01;;Conv. ICMS 66/22;"
       "17;Produtos alimentícios\n"
       "XVII;2.1;17.002.01;1905.90.90;Biscoitos;anterior;;2024-05-31;;17;Produtos alimentícios\n"},
      // Nothing changed since yesterday: no rows, and no failure.
      {{"--alteracoes-desde", "2026-12-20"}, ""},
      // --segmento names the segment of Anexo I.
      {{"--segmento"},
       "01.001.00;8421.39.20;Catalisadores em colmeia cerâmica ou metálica;Autopeças\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--vigente-em", "2026-12-21", "--input", kNovember};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Result r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared as a prefix, because most of these cases go on after the expected lines.
    EXPECT_EQ(r.out.substr(0, c.firstLines.size()), c.firstLines);
    // An empty prefix matches whatever was printed, so the case that expects no rows needs this
    // check of the whole output.
    if (c.firstLines.empty()) {
      EXPECT_EQ(r.out, "");
    }
  }

  // Another reference date: the wordings of 01.12.27 are in force, the ones they replace not.
  const Result later = Cli({"--vigente-em", "2027-12-01", "--input", kNovember});
  EXPECT_EQ(later.status, 0) << later.err;
  // The semicolon right after 1806.32 matters: it tells the new wording's code from 1806.32.10,
  // the code of the wording it replaces, which is looked for below.
  EXPECT_NE(later.out.find("17.003.00;1806.32;Chocolate em barras, tabletes e blocos\n"),
            std::string::npos);
  EXPECT_NE(later.out.find("17.014.00;1806.31.10;Bombons\n"), std::string::npos);
  EXPECT_EQ(later.out.find("17.003.00;1806.32.10"), std::string::npos);
}

TEST_F(CliVigenteTest, TheHistoryInSqliteAndXlsxAndTheReportReadBack) {
  const std::string db = Path("erp.db");
  const Result sqlite =
      Cli({"--vigente-em", "2026-12-21", "--historico", "--input", kNovember, "--sqlite", db});
  ASSERT_EQ(sqlite.status, 0) << sqlite.err;
  EXPECT_EQ(sqlite.out, "");
  // The script prints the column names and then the rows joined with semicolons, so a table can be
  // compared directly with a CSV fixture. Python's join takes nothing but strings, so a NULL or a
  // number in a column would stop the script and fail the test.
  WriteFile("read_db.py",
            "import sys, sqlite3\n"
            "db = sqlite3.connect(sys.argv[1])\n"
            "print([r[1] for r in db.execute('PRAGMA table_info(' + sys.argv[2] + ')')])\n"
            "for r in db.execute('SELECT * FROM ' + sys.argv[2] + ' ORDER BY rowid'):\n"
            "    print(';'.join(r))\n");
  // The names as Python prints a list, which is the first line of the script's output. The same
  // eleven columns are expected for the history and for both tables of changes.
  const std::string columns =
      "['anexo', 'item', 'cest', 'ncm', 'descricao', 'situacao', 'inicio', 'fim', 'ato', "
      "'segmento_codigo', 'segmento']\n";
  Result read =
      rolvane::testing::RunProgram({kPython, Path("read_db.py"), db, "CEST_HISTORICO"}, dir_);
  ASSERT_EQ(read.status, 0) << read.err;
  // The fixture is the one the text forms are held to, so the database and the CSV must agree
  // field by field, empty dates included.
  EXPECT_EQ(read.out, columns + Fixture("november_2026_page.history.csv"));

  // The changes, into a table of the caller's name, replacing its rows.
  const Result changes = Cli({"--vigente-em", "2026-12-21", "--alteracoes-desde", "2024-01-01",
                              "--input", kNovember, "--sqlite", db, "--table", "mudancas"});
  ASSERT_EQ(changes.status, 0) << changes.err;
  read = rolvane::testing::RunProgram({kPython, Path("read_db.py"), db, "mudancas"}, dir_);
  EXPECT_EQ(read.out,
            columns +
                "XVII;2.1;17.002.01;1905.90.90;Biscoitos e bolachas;vigente;2024-06-01;;Conv. ICMS "
                "66/22;17;Produtos alimentícios\n"
                "XVII;2.1;17.002.01;1905.90.90;Biscoitos;anterior;;2024-05-31;;17;Produtos "
                "alimentícios\n");
  // Without --table, a night's changes have a table of their own: a night without any
  // leaves the history whole.
  const Result night = Cli({"--vigente-em", "2026-12-21", "--alteracoes-desde", "2026-12-20",
                            "--input", kNovember, "--sqlite", db});
  // No change falls after 2026-12-20, yet the run succeeds, and the table is made with its columns
  // and no rows.
  ASSERT_EQ(night.status, 0) << night.err;
  read = rolvane::testing::RunProgram({kPython, Path("read_db.py"), db, "CEST_ALTERACOES"}, dir_);
  EXPECT_EQ(read.out, columns);
  read = rolvane::testing::RunProgram({kPython, Path("read_db.py"), db, "CEST_HISTORICO"}, dir_);
  // The history is read again after the empty night: had both shared a default table, this load
  // would have cleared it.
  EXPECT_EQ(read.out, columns + Fixture("november_2026_page.history.csv"));

  WriteFile("read_xlsx.py",
            "import sys, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(ws.title)\n"
            "for row in ws.iter_rows(max_row=3):\n"
            "    print('|'.join('' if c.value is None else str(c.value) for c in row))\n");
  const Result xlsx = Cli({"--vigente-em", "2026-12-21", "--historico", "--input", kNovember,
                           "--format", "xlsx", "--output", Path("hist.xlsx")});
  ASSERT_EQ(xlsx.status, 0) << xlsx.err;
  read = rolvane::testing::RunProgram({kPython, Path("read_xlsx.py"), Path("hist.xlsx")}, dir_);
  ASSERT_EQ(read.status, 0) << read.err << " (scripts/setup.sh installs python3-openpyxl)";
  // The sheet has a title of its own for the history. The four bars in a row after "vigente" are
  // the empty start, end and act, printed as empty strings by the script.
  EXPECT_EQ(read.out,
            "Historico\n"
            "anexo|item|cest|ncm|descricao|situacao|inicio|fim|ato|segmento_codigo|segmento\n"
            "II|1.0|01.001.00|8421.39.20|Catalisadores em colmeia cerâmica ou metálica|vigente||||"
            "01|Autopeças\n"
            "II|1.0|01.001.00|8708.29.99|Catalisadores em colmeia cerâmica ou metálica|vigente||||"
            "01|Autopeças\n");

  // The report: valid JSON, the page's hash and size, the counts and each finding.
  const Result report = Cli({"--vigente-em", "2026-12-21", "--input", kNovember, "--relatorio",
                             Path("relatorio.json"), "--output", Path("cest.csv")});
  ASSERT_EQ(report.status, 0) << report.err;
  // With a report, the summary points to the written file; without one it ends by naming the
  // option, as in kNovemberWarnings.
  EXPECT_NE(report.err.find("(veja '" + Path("relatorio.json") + "')\n"), std::string::npos)
      << report.err;
  // The hash and the size are computed again from the page on disk and compared with those in the
  // report, so they must describe the bytes as read, before any decoding. A finding is then
  // printed as its group, annex, item, CEST and text.
  WriteFile("read_report.py",
            "import sys, json, hashlib\n"
            "r = json.load(open(sys.argv[1], encoding='utf-8'))\n"
            "page = open(sys.argv[2], 'rb').read()\n"
            "print(r['pagina'] == {'sha256': hashlib.sha256(page).hexdigest(), 'bytes': "
            "len(page)})\n"
            "print(r['data_referencia'], r['redacoes'])\n"
            "for k in ['notas_sem_item', 'anteriores_impressas_como_atuais', "
            "'notas_de_outro_item', 'linhas_repetidas', 'linhas_ignoradas', "
            "'ncm_como_escrito']:\n"
            "    for a in r[k]:\n"
            "        print(k, a['anexo'], a['item'], a['cest'], a['texto'], sep='|')\n"
            "print(r['pares_com_textos_diferentes'])\n");
  read = rolvane::testing::RunProgram(
      {kPython, Path("read_report.py"), Path("relatorio.json"), kNovember}, dir_);
  ASSERT_EQ(read.status, 0) << read.err;
  // Fields that a finding cannot fill stay empty: the note without an item has neither item nor
  // CEST, and the ignored row, whose code is written 17.O25.00 with a letter O, has no CEST. The
  // pair with two texts keeps both descriptions.
  EXPECT_EQ(read.out,
            "True\n"
            "2026-12-21 {'vigente': 13, 'futura': 2, 'anterior': 3, 'revogada': 1, "
            "'sem_efeitos': 1}\n"
            "notas_sem_item|XVII|||Revogado o item 30.0 pelo Conv. ICMS 5/24, efeitos a partir "
            "de 01.03.24.\n"
            "anteriores_impressas_como_atuais|XVII|2.1|17.002.01|Biscoitos\n"
            "notas_de_outro_item|XVII|11.0|17.011.00|Nova redação dada ao item 10.0 pelo Conv. "
            "ICMS 66/22, efeitos a partir de 01.08.22.\n"
            "linhas_repetidas|XVII|6.0|17.006.00|6.0 | 17.006.00 | 1902.19.00 | Massas "
            "alimentícias\n"
            "linhas_ignoradas|XVII|25.0||25.0 | 17.O25.00 | 1806.90.00 | Ovos de páscoa\n"
            "ncm_como_escrito|XVII|24.0|17.024.00|Capítulo 19 (parte)\n"
            "[{'cest': '17.023.00', 'ncm': '0405.10.00', 'descricoes': ['Manteiga', 'Manteiga com "
            "sal']}]\n");
  // Asking for the report must not change the result itself: it is the same CSV as in the run
  // without one.
  EXPECT_EQ(ReadFile("cest.csv"), Fixture("november_2026_page.in_force.csv"));

  // A report that cannot be written fails the run before the page is read, and the result's
  // file keeps what it held.
  const Result unwritable = Cli({"--vigente", "--input", kNovember, "--relatorio",
                                 Path("no/such/dir/r.json"), "--output", Path("cest.csv")});
  EXPECT_EQ(unwritable.status, 1);
  // The whole of standard error is compared. None of the page's warnings is in it, which shows
  // that the run ended before reading the page.
  EXPECT_EQ(unwritable.err, "rolvane-cli: não foi possível criar o arquivo de '" +
                                Path("no/such/dir/r.json") + "': arquivo ou pasta inexistente\n");
  EXPECT_EQ(ReadFile("cest.csv"), Fixture("november_2026_page.in_force.csv"));
}

TEST_F(CliVigenteTest, BadDatesAndFormsOfTheHistoryAreBadUsage) {
  // The message is the whole first line after the program's name, so the wording is part of what
  // is tested. The dates cover a month and a day that do not exist, another notation, and a
  // starting date later than the reference date.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--vigente-em", "2026-13-01"},
       "--vigente-em precisa de uma data AAAA-MM-DD válida, não '2026-13-01'"},
      {{"--vigente-em", "21.12.26"},
       "--vigente-em precisa de uma data AAAA-MM-DD válida, não '21.12.26'"},
      {{"--vigente", "--alteracoes-desde", "2026-02-30"},
       "--alteracoes-desde precisa de uma data AAAA-MM-DD válida, não '2026-02-30'"},
      {{"--vigente-em", "2026-12-21", "--alteracoes-desde", "2027-01-01"},
       "--alteracoes-desde 2027-01-01 é depois da data de referência 2026-12-21"},
      {{"--vigente", "--historico", "--alteracoes-desde", "2026-01-01"},
       "use --historico ou --alteracoes-desde, não os dois"},
      {{"--vigente", "--historico", "--format", "json"},
       "--historico não vale para --format json, cujo documento é o da janela (use jsonl)"},
      {{"--vigente", "--alteracoes-desde", "2026-01-01", "--format", "json"},
       "--alteracoes-desde não vale para --format json, cujo documento é o da janela (use jsonl)"},
      {{"--historico"}, "--historico só vale com --vigente"},
      {{"--alteracoes-desde", "2026-01-01"}, "--alteracoes-desde só vale com --vigente"},
      {{"--relatorio", "r.json"}, "--relatorio só vale com --vigente"},
      {{"--vigente", "--relatorio", ""}, "--relatorio precisa de um nome de arquivo"},
      // The history's own fields fit neither the table's comparisons nor its code lookups.
      {{"--vigente", "--historico", "--ncm", "1905"},
       "--historico não vale com --ncm (use --sqlite, --odbc, --output ou a saída padrão)"},
      {{"--vigente", "--alteracoes-desde", "2026-01-01", "--output", "h.csv", "--diferencas",
        "d.jsonl"},
       "--alteracoes-desde não vale com --diferencas (use --sqlite, --odbc, --output ou a saída "
       "padrão)"},
  };
  for (const auto& c : cases) {
    // The input is a page that exists and can be read, so the refusal has to come from the options
    // under test.
    std::vector<std::string> args = {"--input", kNovember};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.message);
    const Result r = Cli(args);
    // Status 2 sets these apart from failures of the run itself, which end with 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The comparison is exact: one message, then the pointer to the help, and no second complaint
    // about the same command line.
    EXPECT_EQ(r.err,
              "rolvane-cli: " + c.message + "\nUse 'rolvane-cli --help' para ver as opções.\n");
  }
  // The help names the table in force's own default page.
  const Result help = Cli({"--help"});
  // The two pieces form one text, so the help has to print it without a line break in between.
  EXPECT_NE(help.out.find("(com --vigente, "
                          "https://www.confaz.fazenda.gov.br/legislacao/convenios/2018/CV142_18)"),
            std::string::npos)
      << help.out;
}

}  // namespace
}  // namespace rolvane
