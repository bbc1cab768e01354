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

std::string FixturePath(const std::string& name) {
  return std::string(ROLVANE_VIGENTE_FIXTURES) + "/" + name;
}

std::string Fixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const std::string kShapes = FixturePath("council_shapes.html");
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
  TLeituraVigente leitura;
  leitura.LerTexto(Utf8ToText(page));
  const TListaEntradas entradas(cli::EntradasVigentes(leitura.TomarEntradas()), segmento);
  std::string out;
  EscreverEntradasUtf8(entradas, opcoes, [&](std::string_view bytes) { out += bytes; });
  return out;
}

std::string FirstLine(const std::string& text) {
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
    std::string rows;
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT " + columns + " FROM CEST ORDER BY rowid";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &select, nullptr) == SQLITE_OK) {
      while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(select); ++i) {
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
  EXPECT_EQ(LibraryBytes(page, {}, false), kShapesCsv);
  // Served with CR LF line breaks: the wrapped description still reads with a space.
  std::string crlf;
  for (char c : page)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  LoopbackServer server([&](const std::string&) { return LoopbackServer::Ok(crlf); });
  const struct {
    const char* name;
    TFormaResultado forma;
  } forms[] = {{"csv", TFormaResultado::CSV},
               {"json", TFormaResultado::Json},
               {"sql", TFormaResultado::InsertInto},
               {"jsonl", TFormaResultado::JsonLinhas}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    TOpcoesTexto opcoes;
    opcoes.forma = f.forma;
    const std::string want = LibraryBytes(page, opcoes, false);
    const Result fromFile = Cli({"--vigente", "--input", kShapes, "--format", f.name});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, want);
    EXPECT_EQ(fromFile.err, "");
    const Result fromStdin = Cli({"--format", f.name, "--vigente", "--input", "-"}, page);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, want);
    const Result download = Cli({"--vigente", "--url", server.Url("/cv"), "--format", f.name});
    EXPECT_EQ(download.status, 0) << download.err;
    EXPECT_EQ(download.out, want);
    EXPECT_EQ(download.err, "");
  }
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
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.out, "");
  EXPECT_NE(json.err.find("--segmento não vale para --format json"), std::string::npos) << json.err;
}

TEST_F(CliVigenteTest, TheOtherOptionsWorkTheSame) {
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
  EXPECT_EQ(Cli({"--vigente", "--input", kShapes, "--min-entries", "5"}).status, 0);

  WriteFile("cest.csv", "yesterday\n");
  const Result empty =
      Cli({"--vigente", "--input", FixturePath("no_data_row.html"), "--output", Path("cest.csv")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("a página não deu nenhuma entrada"), std::string::npos) << empty.err;
  EXPECT_EQ(ReadFile("cest.csv"), "yesterday\n");
  const Result allowed = Cli({"--vigente", "--input", FixturePath("no_data_row.html"),
                              "--allow-empty", "--output", Path("cest.csv")});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(ReadFile("cest.csv"), "");
}

TEST_F(CliVigenteTest, TheDefaultReadingOfTheSamePageIsUnchanged) {
  // The exact reading keeps its junk on this page; --vigente leaves it as it was.
  const Result r = Cli({"--input", kShapes});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("01.001.00;7-2;Catalisadores em colmeiacerâmica &amp; metálica\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("01.002.00;9-2verde;Tubos antigos\n"), std::string::npos);
  EXPECT_NE(r.out.find("01.003.00;4016.93.00;Revogado pelo Conv. ICMS 5/21\n"), std::string::npos);
}

TEST_F(CliVigenteTest, WarningsGoToStandardErrorAndStrictFails) {
  const std::string page = FixturePath("unreadable_chapter.html");
  const Result lenient = Cli({"--vigente", "--input", page});
  EXPECT_EQ(lenient.status, 0) << lenient.err;
  EXPECT_EQ(lenient.out,
            "21.001.00;8504.40;Máquinas\n"
            "21.001.00;Capítulo 84 (parte);Máquinas\n"
            "21.002.00;Capítulo 40, exceto 4001;Borracha\n");
  EXPECT_EQ(lenient.err,
            "rolvane-cli: aviso: CEST 21.001.00: NCM entry 'Capítulo 84 (parte)' kept as "
            "written: '' is not a valid integer value\n"
            "rolvane-cli: aviso: CEST 21.002.00: NCM entry 'Capítulo 40, exceto 4001' kept as "
            "written: it expands to 'xc', which is no NCM code\n");

  WriteFile("cest.csv", "yesterday\n");
  const Result strict =
      Cli({"--vigente", "--strict", "--input", page, "--output", Path("cest.csv")});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.err,
            "CEST 21.001.00: NCM entry 'Capítulo 84 (parte)' cannot be expanded: '' is not a "
            "valid integer value.\n");
  EXPECT_EQ(ReadFile("cest.csv"), "yesterday\n");
}

TEST_F(CliVigenteTest, ItsOptionsWithoutVigenteAreBadUsage) {
  for (const char* option : {"--strict", "--segmento"}) {
    SCOPED_TRACE(option);
    const Result r = Cli({option, "--input", FixturePath("plain_markup.html")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("rolvane-cli: ") + option + " só vale com --vigente\n", 0),
              0u)
        << r.err;
  }
}

}  // namespace
}  // namespace rolvane
