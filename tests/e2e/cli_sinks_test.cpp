// The real rolvane-cli writing into real readers' hands: a SQLite database read back through
// the SQLite library, a workbook read back by Python's openpyxl, quoted CSV parsed by Python's
// csv module.
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/encoding.h"
#include "reading/leitura_cest.h"
#include "tests/support/child_process.h"
#include "tests/support/page_generator.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

using rolvane::testing::ProgramResult;
using rolvane::testing::Row;
using rolvane::testing::RunProgram;
using rolvane::testing::Table;

// Debian's interpreter, with its python3-openpyxl (another python3 may come first on PATH).
constexpr char kPython[] = "/usr/bin/python3";

// Descriptions that break careless writers, and codes that a spreadsheet would turn into
// numbers.
std::string Page() {
  // Five rows give six entries, because the <br> in the NCM cell of 01.002.00 separates two codes.
  // The counts written out below rest on that: "de 0 para 6" in the summary, and "5 linhas, foram
  // enviadas 6" in the read-back test. A row added here changes those messages as well.
  return Table(Row("01.001.00", "0311.19", "Tubos \"A\"; d'água e conexões") +
               Row("01.002.00", "3815.12.10<br>3815.19.00", "\"Começa com aspas") +
               Row("01.003.00", "39", "termina com barra \\") +
               Row("01.004.00", "4016.93.00", "x\\'); DELETE FROM CEST; #") +
               Row("02.001.00", "8544.42.00", "Fios 😀 ação, 50% — ok"));
}

// The defaulted comparison lets EXPECT_EQ compare whole vectors, so a wrong order of rows fails as
// surely as a wrong field. The members are filled by position, in the order CEST, NCM,
// description.
struct Entry {
  std::string cest;
  std::string ncm;
  std::string descricao;
  bool operator==(const Entry&) const = default;
};

// The entries the reader gives for a page, in UTF-8.
std::vector<Entry> Entries(const std::string& page, bool digits = false) {
  // The expected entries come from the library's own reader and not from a written list, so the
  // tests built on them check what a sink does to the entries, not the reading itself.
  TLeituraCEST leitura;
  leitura.LerTexto(Utf8ToText(page));
  std::vector<Entry> out;
  auto code = [&](TextView text) {
    std::string s = TextToUtf8(text);
    // Dots are dropped only from a text made wholly of digits and dots: 01.001.00 becomes 0100100,
    // while a code cell holding words would keep its punctuation.
    if (digits && s.find_first_not_of("0123456789.") == std::string::npos)
      std::erase(s, '.');
    return s;
  };
  for (int32_t i = 0; i < leitura.Itens().Count(); ++i) {
    const TRolvane& item = leitura.Itens()[i];
    // The description does not go through code(), so digits leaves its dots alone.
    out.push_back({code(item.CEST()), code(item.NCM()), TextToUtf8(item.Descricao())});
  }
  return out;
}

class CliSinksTest : public rolvane::testing::ScratchDirTest {
 protected:
  // The arguments are taken by value, so putting the program's path in front leaves the caller's
  // list as it was. Several tests build that list step by step before they hand it over.
  ProgramResult Cli(std::vector<std::string> args, const std::string& stdinBytes = "") {
    args.insert(args.begin(), ROLVANE_CLI);
    return RunProgram(args, dir_, stdinBytes);
  }

  // The rows of a table, in insertion order, through the SQLite library.
  std::vector<Entry> Rows(const std::string& db, const std::string& table) {
    // This returns a value, so gtest's ASSERT macros, which need a void function, cannot be used
    // here. Failures are added by hand, and the rows read so far are returned.
    std::vector<Entry> rows;
    sqlite3* handle = nullptr;
    // Opened read-only, a database that does not exist is an error instead of a new empty file,
    // and reading cannot alter what the run under test left behind.
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(handle);
      // SQLite normally gives a handle even when opening fails: it carries the error text read
      // just above, and it still has to be closed.
      sqlite3_close(handle);
      return rows;
    }
    sqlite3_stmt* select = nullptr;
    // A table name cannot be bound as a parameter, so it is joined into the statement.
    const std::string sql = "SELECT CEST, NCM, CONTEUDO FROM " + table + " ORDER BY rowid";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &select, nullptr) == SQLITE_OK) {
      while (sqlite3_step(select) == SQLITE_ROW) {
        auto column = [&](int i) {
          // The type is asked before the text is fetched, because sqlite3_column_text may convert
          // the value, after which the type is no longer defined. A code stored as a number is
          // reported here even if it would print the same.
          EXPECT_EQ(sqlite3_column_type(select, i), SQLITE_TEXT);
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
          // The length is taken after the text, so it counts the bytes of the UTF-8 form, and the
          // string does not depend on a terminating zero.
          return std::string(text, static_cast<size_t>(sqlite3_column_bytes(select, i)));
        };
        rows.push_back({column(0), column(1), column(2)});
      }
    } else {
      ADD_FAILURE() << sqlite3_errmsg(handle);
    }
    // The statement goes before the connection, since sqlite3_close refuses to close while one is
    // open. After a failed prepare the pointer is null, which sqlite3_finalize accepts.
    sqlite3_finalize(select);
    sqlite3_close(handle);
    return rows;
  }

  void Exec(const std::string& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    // A failed ASSERT leaves this function alone; the test that called it goes on.
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs several statements from one string, so callers can pass a schema, its
    // triggers and a first row together. The error text is set on failure, and freeing a null one
    // does nothing.
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(handle);
  }
};

TEST_F(CliSinksTest, SqliteGetsTheTableUnchangedAndReplacedWhole) {
  WriteFile("page.html", Page());
  const std::string db = Path("erp.db");
  const std::vector<Entry> want = Entries(Page());
  // The first run finds no database and the second finds the first one's rows, which is why the
  // summary counts from 0 to 6 and then from 6 to 6.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const ProgramResult r = Cli({"--input", Path("page.html"), "--sqlite", db});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --sqlite nothing goes to standard output; the summary is written to standard error.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              run == 0
                  ? "CEST: 6 entradas novas, 0 removidas, 0 descrições alteradas (de 0 para 6)\n"
                  : "CEST: 0 entradas novas, 0 removidas, 0 descrições alteradas (de 6 para 6)\n");
    // The second run replaces the rows of the first instead of adding to them.
    EXPECT_EQ(Rows(db, "CEST"), want);
  }
  // Another table beside it, with the codes as the NF-e holds them.
  const ProgramResult digits =
      Cli({"--input", Path("page.html"), "--sqlite", db, "--table", "cest_nfe", "--digits"});
  ASSERT_EQ(digits.status, 0) << digits.err;
  EXPECT_EQ(Rows(db, "cest_nfe"), Entries(Page(), true));
  // Loading cest_nfe must leave the dotted codes in CEST as they were.
  EXPECT_EQ(Rows(db, "CEST"), want);
}

TEST_F(CliSinksTest, AFailedRunKeepsTheOldRows) {
  WriteFile("page.html", Page());
  WriteFile("empty.html", Table(""));
  // The NCM cell is a chapter followed by "(parte)", which the run has to refuse, unlike
  // empty.html, which has a table but no rows.
  WriteFile("bad.html", Table(Row("21.001.00", "Capítulo 84 (parte)", "x")));
  const std::string db = Path("erp.db");
  ASSERT_EQ(Cli({"--input", Path("page.html"), "--sqlite", db}).status, 0);
  const std::vector<Entry> old = Rows(db, "CEST");
  // Without this check two empty results would compare equal below, and the test would pass
  // without having shown that rows were kept.
  ASSERT_FALSE(old.empty());
  for (const char* page : {"empty.html", "bad.html"}) {
    SCOPED_TRACE(page);
    const ProgramResult r = Cli({"--input", Path(page), "--sqlite", db});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Rows(db, "CEST"), old);
  }
  // A table of another shape fails inside the transaction: its own rows stay too.
  Exec(db, "CREATE TABLE outra (CEST TEXT, NCM TEXT); INSERT INTO outra VALUES ('a', 'b');");
  // The table outra has no CONTEUDO column, so the insert cannot work; the error has to name the
  // missing column.
  const ProgramResult r = Cli({"--input", Path("page.html"), "--sqlite", db, "--table", "outra"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("não foi possível gravar no banco SQLite"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("CONTEUDO"), std::string::npos) << r.err;
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  // Counted with a statement of its own, because Rows() selects CONTEUDO, which this table lacks.
  // A count of 1 means that the row ('a', 'b') is still there.
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM outra", -1, &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1);
  sqlite3_finalize(count);
  sqlite3_close(handle);
}

// A small filesystem of its own, mounted in the scratch folder and unmounted at the end.
class SmallDisk {
 public:
  // The folder is made first, as a mount needs an existing mount point. The size is given in
  // tmpfs's own notation, such as "600k".
  SmallDisk(const std::string& path, const char* size) : path_(path) {
    ::mkdir(path.c_str(), 0755);
    // A refused mount is not a failure here: it leaves mounted_ false, and the tests ask Mounted()
    // and skip themselves.
    mounted_ =
        ::mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  // Unmounting comes first, as rmdir cannot remove a mount point in use. MNT_DETACH takes the
  // filesystem out of the tree even if something still holds a file on it. As a local of the test
  // body, the disk goes before the fixture is torn down.
  ~SmallDisk() {
    if (mounted_)
      ::umount2(path_.c_str(), MNT_DETACH);
    ::rmdir(path_.c_str());
  }
  // A copy would unmount and remove the same path a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(CliSinksTest, AFullDiskLeavesTheOldRowsAndNoJournal) {
  const SmallDisk disk(Path("disk"), "600k");
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a tmpfs needs root";
  // Both pages are written outside the small disk, so its 600k are left to the database and to
  // what SQLite puts beside it. The 300 rows have to fit and the 20000 must not; another size or
  // row count has to keep both true.
  WriteFile("small.html", testing::GeneratePage({.rows = 300}));
  WriteFile("large.html", testing::GeneratePage({.rows = 20000}));
  const std::string db = Path("disk/erp.db");
  ASSERT_EQ(Cli({"--input", Path("small.html"), "--sqlite", db}).status, 0);
  const std::vector<Entry> old = Rows(db, "CEST");
  struct stat before {};
  // The size is noted before the failing run. A load that is undone must also give back the pages
  // it had added to the file.
  ASSERT_EQ(::stat(db.c_str(), &before), 0);

  const ProgramResult r = Cli({"--input", Path("large.html"), "--sqlite", db});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rolvane-cli: não foi possível gravar no banco SQLite '" + db +
                       "': não há espaço no disco\n");
  // Right after the run, before anything else opens the database.
  EXPECT_NE(::access((db + "-journal").c_str(), F_OK), 0) << "a hot journal was left behind";
  // stat reads the size without opening the database through SQLite, so this too sees the file
  // just as the failed run left it.
  struct stat after {};
  ASSERT_EQ(::stat(db.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(Rows(db, "CEST"), old);
}

// What the table made of the rows is read back before the commit: a column that is no text
// fails before anything is deleted, and anything the table changed (here a trigger's doing,
// as a driver or a column type would) rolls the whole load back, naming the entry.
TEST_F(CliSinksTest, SqliteRowsAreReadBackBeforeTheCommit) {
  WriteFile("page.html", Page());
  // The name also serves as the database's file name, so the cases do not share a file. The last
  // field is the part of the message that follows the database's path.
  struct Case {
    const char* name;
    std::string schema;
    std::vector<std::string> args;
    std::string want;
  };
  const std::string texts = "CREATE TABLE CEST (CEST TEXT, NCM TEXT, CONTEUDO TEXT); ";
  // The first two cases are refused for the declared type of a column, before the old rows are
  // touched ("nada foi apagado"). The other three pass that check and fail when the inserted rows
  // are read back ("nada foi gravado").
  const std::vector<Case> cases = {
      {"integer columns",
       "CREATE TABLE CEST (CEST INTEGER, NCM INTEGER, CONTEUDO TEXT); ",
       {"--digits"},
       "a coluna CEST da tabela 'CEST' é INTEGER, que não guarda um texto como ele é (0628 "
       "viraria 628): use TEXT; nada foi apagado\n"},
      {"a numeric column",
       "CREATE TABLE CEST (CEST TEXT, NCM NUMERIC(8), CONTEUDO TEXT); ",
       {},
       "a coluna NCM da tabela 'CEST' é NUMERIC(8), que não guarda um texto como ele é (0628 "
       "viraria 628): use TEXT; nada foi apagado\n"},
      {"a lost leading zero",
       texts + "CREATE TRIGGER zero AFTER INSERT ON CEST BEGIN UPDATE CEST SET NCM = "
               "ltrim(NCM, '0') WHERE rowid = new.rowid; END; ",
       {},
       "a tabela 'CEST' não guardou o que foi gravado: CEST 01.001.00, NCM 0311.19: NCM "
       "0311.19 foi gravado como 311.19: a coluna NCM é TEXT; nada foi gravado\n"},
      {"a padded text",
       texts + "CREATE TRIGGER pad AFTER INSERT ON CEST WHEN new.CEST = '01.003.00' BEGIN "
               "UPDATE CEST SET CONTEUDO = CONTEUDO || '  ' WHERE rowid = new.rowid; END; ",
       {},
       "a tabela 'CEST' não guardou o que foi gravado: CEST 01.003.00, NCM 39: CONTEUDO "
       "\"termina com barra \\\" foi gravado como \"termina com barra \\  \": a coluna "
       "CONTEUDO é TEXT; nada foi gravado\n"},
      {"a row that never arrived",
       texts + "CREATE TRIGGER some AFTER INSERT ON CEST WHEN new.NCM = '39' BEGIN DELETE FROM "
               "CEST WHERE rowid = new.rowid; END; ",
       {},
       "a tabela 'CEST' não guardou o que foi gravado: CEST 01.003.00, NCM 39 não voltou da "
       "tabela (a tabela tem 5 linhas, foram enviadas 6); nada foi gravado\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = Path(std::string(c.name) + ".db");
    // The triggers already exist when this row goes in, and they leave it alone: ltrim('ontem',
    // '0') is still 'ontem', and the other two ask for CEST 01.003.00 or NCM 39. In an INTEGER or
    // NUMERIC column it stays a text, being no number, as Rows() requires.
    Exec(db, c.schema + "INSERT INTO CEST VALUES ('ontem', 'ontem', 'ontem');");
    std::vector<std::string> args = {"--input", Path("page.html"), "--sqlite", db};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = Cli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "rolvane-cli: não foi possível gravar no banco SQLite '" + db + "': " + c.want);
    // One row, as before the run: neither the delete nor the inserts outlived the rollback.
    EXPECT_EQ(Rows(db, "CEST"), (std::vector<Entry>{{"ontem", "ontem", "ontem"}}));
  }
}

// The changes file and the table are made final together: a full disk under either leaves
// yesterday's table and yesterday's changes file.
TEST_F(CliSinksTest, AFullDiskKeepsYesterdaysTableAndChanges) {
  const SmallDisk disk(Path("disk"), "64k");
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a tmpfs needs root";
  WriteFile("page.html", Page());
  // One entry more than page.html, so that the run has a change to write and a table that differs
  // from yesterday's.
  WriteFile("page2.html", Page() + Table(Row("28.001.00", "2203.00.00", "Cerveja")));
  // One changes file lies on the small disk and one outside it, so a case can choose which of the
  // two outputs runs out of space. What is needed on the disk has to be there before it is filled.
  WriteFile("disk/ontem.jsonl", "ontem\n");
  WriteFile("ontem.jsonl", "ontem\n");
  ASSERT_EQ(Cli({"--input", Path("page.html"), "--sqlite", Path("erp.db")}).status, 0);
  ASSERT_EQ(Cli({"--input", Path("page.html"), "--output", Path("cest.csv")}).status, 0);
  ASSERT_EQ(Cli({"--input", Path("page.html"), "--output", Path("disk/cest.csv")}).status, 0);
  // The same page made cest.csv and disk/cest.csv, so this one text serves to check both.
  const std::string csv = ReadFile("cest.csv");
  const std::vector<Entry> rows = Rows(Path("erp.db"), "CEST");
  // The rest of the small disk filled.
  WriteFile("disk/cheio", std::string(size_t{1} << 20, 'x'));
  // The sink is a full path, ready for the command line; the changes file is named relative to the
  // scratch folder, for Path() and ReadFile() alike.
  struct Case {
    std::vector<std::string> sink;
    std::string changes;
  };
  const std::vector<Case> cases = {
      {{"--sqlite", Path("erp.db")}, "disk/ontem.jsonl"},
      {{"--output", Path("cest.csv")}, "disk/ontem.jsonl"},
      {{"--output", Path("disk/cest.csv")}, "ontem.jsonl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sink.back() + " " + c.changes);
    std::vector<std::string> args = {"--input", Path("page2.html"), "--diferencas",
                                     Path(c.changes)};
    args.insert(args.end(), c.sink.begin(), c.sink.end());
    const ProgramResult r = Cli(args);
    EXPECT_EQ(r.status, 1) << r.err;
    // Just the word for space is looked for, because the message differs with the output that
    // failed.
    EXPECT_NE(r.err.find("espaço"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(c.changes), "ontem\n");
    // The cases share their files, so the database and both CSV files are checked after each one,
    // not just the sink in use.
    EXPECT_EQ(Rows(Path("erp.db"), "CEST"), rows);
    EXPECT_EQ(ReadFile("cest.csv"), csv);
    EXPECT_EQ(ReadFile("disk/cest.csv"), csv);
  }
}

TEST_F(CliSinksTest, DatabaseFailuresAreToldInPortuguese) {
  WriteFile("page.html", Page());
  // 4096 bytes without SQLite's header: the file opens, and is found to be no database when SQLite
  // first reads it.
  WriteFile("text.db", std::string(4096, 'x'));
  ASSERT_EQ(::mkdir(Path("folder.db").c_str(), 0700), 0);
  struct Case {
    std::string db;
    const char* reason;
  };
  const Case cases[] = {
      {Path("text.db"), "o arquivo não é um banco SQLite"},
      {Path("missing/erp.db"), "o arquivo não pôde ser aberto"},
      {Path("folder.db"), "o arquivo não pôde ser aberto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    const ProgramResult r = Cli({"--input", Path("page.html"), "--sqlite", c.db});
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 tests whether the text starts with this message; what follows the
    // reason is left open.
    EXPECT_EQ(
        r.err.rfind(
            "rolvane-cli: não foi possível gravar no banco SQLite '" + c.db + "': " + c.reason, 0),
        0u)
        << r.err;
  }
  EXPECT_EQ(ReadFile("text.db"), std::string(4096, 'x'));
  ::rmdir(Path("folder.db").c_str());
}

// Every cell of the workbook's first sheet as "type|value" lines, then its frozen cell and
// its column widths.
constexpr char kReadWorkbook[] = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(len(wb.sheetnames))
ws = wb.active
for row in ws.iter_rows():
    print("\t".join(c.data_type + "|" + ("" if c.value is None else str(c.value)) for c in row))
print("frozen", ws.freeze_panes)
for letter in "ABC":
    print(letter, ws.column_dimensions[letter].width)
)";

TEST_F(CliSinksTest, AWorkbookHoldsTextCellsUnderAFrozenHeader) {
  WriteFile("page.html", Page());
  WriteFile("read.py", kReadWorkbook);
  // The codes have to be text cells in both forms. Without dots, 0100100 looks like a number, and
  // a numeric cell would lose its leading zero.
  for (const bool digits : {false, true}) {
    SCOPED_TRACE(digits);
    std::vector<std::string> args = {"--input", Path("page.html"), "--format",
                                     "xlsx",    "--output",        Path("cest.xlsx")};
    if (digits)
      args.push_back("--digits");
    const ProgramResult r = Cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const ProgramResult read = RunProgram({kPython, Path("read.py"), Path("cest.xlsx")}, dir_);
    ASSERT_EQ(read.status, 0) << read.err << " (scripts/setup.sh installs python3-openpyxl)";

    // The leading 1 is the number of sheets. "s" is openpyxl's mark for a text cell, so a code
    // stored as a number would show another letter and fail the comparison.
    std::string want = "1\ns|CEST\ts|NCM\ts|Descrição\n";
    // Starts from the lengths of the headings, so a code column has to fit its heading too. With
    // dots the codes of this page ask for 9 and 10 characters. The description column is held to a
    // fixed 20 instead.
    size_t longest[3] = {4, 3, 9};
    for (const Entry& e : Entries(Page(), digits)) {
      want += "s|" + e.cest + "\ts|" + e.ncm + "\ts|" + e.descricao + "\n";
      longest[0] = std::max(longest[0], e.cest.size());
      longest[1] = std::max(longest[1], e.ncm.size());
    }
    want += "frozen A2\n";
    // The widths are cut off here and checked as lower bounds, since their exact values are free.
    // The check has to stop the test on failure, because the next line takes what follows this
    // part.
    ASSERT_EQ(read.out.substr(0, want.size()), want);
    // Each code column at least as wide as its longest code.
    std::istringstream widths(read.out.substr(want.size()));
    std::string letter;
    double width = 0;
    for (int column = 0; column < 3 && (widths >> letter >> width); ++column)
      EXPECT_GE(width, column < 2 ? static_cast<double>(longest[column]) : 20.0) << letter;
  }
}

TEST_F(CliSinksTest, ATextTooLongForACellNamesItsEntry) {
  // Excel's cell holds 32 767 characters: that many fit, one more fails the run.
  WriteFile("fits.html", Table(Row("01.001.00", "0311.19", std::string(32767, 'a'))));
  // Plain letters, so that bytes and characters count the same: 32768 is one more than a cell
  // holds.
  WriteFile("long.html", Table(Row("01.001.00", "0311.19", std::string(32768, 'a'))));
  const ProgramResult fits =
      Cli({"--input", Path("fits.html"), "--format", "xlsx", "--output", Path("fits.xlsx")});
  EXPECT_EQ(fits.status, 0) << fits.err;
  const ProgramResult r =
      Cli({"--input", Path("long.html"), "--format", "xlsx", "--output", Path("long.xlsx")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "rolvane-cli: a descrição da entrada CEST \"01.001.00\", NCM \"0311.19\" tem 32768 "
            "caracteres, e uma célula de planilha guarda até 32767; nada foi gravado. Use outro "
            "formato (csv, json, sql ou --sqlite).\n");
  // The refused run must not leave a file, not even an empty one.
  EXPECT_NE(::access(Path("long.xlsx").c_str(), F_OK), 0);
}

// The rows as Python's csv module reads them: fields joined by U+001F, one row per line.
constexpr char kReadCsv[] = R"(
import sys, csv
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f, delimiter=";"):
        print("\x1f".join(row))
)";

TEST_F(CliSinksTest, QuotedCsvParsesIntoTheSameFields) {
  WriteFile("page.html", Page());
  WriteFile("read.py", kReadCsv);
  const ProgramResult r =
      Cli({"--input", Path("page.html"), "--csv-quote", "--output", Path("cest.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  const ProgramResult read = RunProgram({kPython, Path("read.py"), Path("cest.csv")}, dir_);
  ASSERT_EQ(read.status, 0) << read.err;
  // The literal is broken after the escape because D is a hexadecimal digit: written together,
  // "\x1fD" would be read as one longer escape.
  std::string want =
      "CEST\x1fNCM\x1f"
      "Descrição\n";
  for (const Entry& e : Entries(Page()))
    want += e.cest + "\x1f" + e.ncm + "\x1f" + e.descricao + "\n";
  EXPECT_EQ(read.out, want);
  // Plain CSV stays the window's lines: the same page shifts columns there.
  const ProgramResult plain = Cli({"--input", Path("page.html")});
  EXPECT_NE(plain.out.find("01.001.00;0311.19;Tubos \"A\"; d'água e conexões\n"),
            std::string::npos);
}

// Descriptions a spreadsheet would run as formulas, and some it would not.
std::string FormulaPage() {
  // Five descriptions begin with =, + , - or @; the last has an = further in and must come through
  // without an apostrophe.
  return Table(Row("01.001.00", "0311.19", "=1+1") +
               Row("01.002.00", "0628", "=HYPERLINK(\"http://x\";\"y\")") +
               Row("01.003.00", "3815.12.10", "- Outros; com @ e +") +
               Row("01.004.00", "39", "+55 11 5555") + Row("01.005.00", "40", "@SUM(A1)") +
               Row("01.006.00", "41", "Tubos \"A\"; d'água = 2"));
}

// What a spreadsheet must show for each field: the field, behind an apostrophe when it
// would be a formula.
std::string AsText(const std::string& field) {
  // The first character alone decides: "=1+1" becomes "'=1+1", while "Tubos ... = 2" stays. Tab
  // and carriage return count as formula starters too.
  return !field.empty() && std::string("=+-@\t\r").find(field[0]) != std::string::npos ? "'" + field
                                                                                       : field;
}

TEST_F(CliSinksTest, PlanilhaOpensInASpreadsheetWithoutRunningFormulas) {
  WriteFile("page.html", FormulaPage());
  const ProgramResult r =
      Cli({"--input", Path("page.html"), "--planilha", "--output", Path("cest.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = ReadFile("cest.csv");
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "no byte order mark";
  // 22 is a count of bytes: CEST; takes 5, NCM; 4, Descrição 11 (ç and ã take two each) and the
  // line break 2.
  EXPECT_EQ(bytes.substr(3, 22), "CEST;NCM;Descrição\r\n");

  std::string want =
      "CEST\x1fNCM\x1f"
      "Descrição\n";
  // The apostrophe is expected as part of the field itself, by Python's reader and in the workbook
  // alike. The same text is used for both comparisons.
  for (const Entry& e : Entries(FormulaPage()))
    want += AsText(e.cest) + "\x1f" + AsText(e.ncm) + "\x1f" + AsText(e.descricao) + "\n";
  // Python's csv module, reading the byte order mark as such.
  WriteFile("read.py", R"(
import sys, csv
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    for row in csv.reader(f, delimiter=";"):
        print("\x1f".join(row))
)");
  const ProgramResult csv = RunProgram({kPython, Path("read.py"), Path("cest.csv")}, dir_);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, want);

  // LibreOffice, importing it as a user would (";", UTF-8) into a workbook, which openpyxl
  // then reads: every cell a text, none a formula.
  const ProgramResult office =
      RunProgram({"soffice", "-env:UserInstallation=file://" + Path("profile"), "--headless",
                  "--infilter=CSV:59,34,76,1", "--convert-to", "xlsx", "--outdir", Path("out"),
                  Path("cest.csv")},
                 dir_);
  ASSERT_EQ(office.status, 0) << office.err
                              << " (scripts/setup.sh installs libreoffice-calc-nogui)";
  // A text cell is printed bare and another kind behind its type letter, so a formula shows up as
  // "f|" and a code imported as a number as "n|628".
  WriteFile("cells.py", R"(
import sys, openpyxl
for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows():
    print("\x1f".join(("" if c.data_type == "s" else c.data_type + "|") + str(c.value) for c in row))
)");
  const ProgramResult cells = RunProgram({kPython, Path("cells.py"), Path("out/cest.xlsx")}, dir_);
  ASSERT_EQ(cells.status, 0) << cells.err;
  std::istringstream got(cells.out);
  std::istringstream expected(want);
  std::string line;
  std::string wantLine;
  while (std::getline(expected, wantLine)) {
    // A workbook with fewer rows than expected fails here instead of ending the comparison early.
    ASSERT_TRUE(std::getline(got, line));
    // Codes of digits may become numbers (a CSV cannot keep 0628 as text); descriptions stay.
    const std::string description = wantLine.substr(wantLine.rfind('\x1f') + 1);
    // The last U+001F stands before the description, so the comparison leaves out the two codes,
    // whose cells may have become numbers.
    EXPECT_EQ(line.substr(line.rfind('\x1f') + 1), description) << line;
    EXPECT_EQ(line.find("f|"), std::string::npos) << "a formula: " << line;
  }
}

}  // namespace
}  // namespace rolvane
