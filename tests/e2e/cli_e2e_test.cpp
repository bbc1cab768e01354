// The real rolvane-cli executable, run as a script would run it: its streams, exit statuses,
// output file, and its SQL loaded into a real SQLite database.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/encoding.h"
#include "output/forms.h"
#include "reading/leitura_cest.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

using rolvane::testing::LoopbackServer;

std::string Row(const std::string& item, const std::string& cest, const std::string& ncm,
                const std::string& descricao) {
  return testing::RowOf({item, cest, ncm, descricao}) + "\n";
}

// The description that must survive every form and the database unchanged.
const char kDescricaoDificil[] = "Tubos \"A\" e 'B'; d'água, ação -- 50% \\ fim";

// rows data rows after the header; row 7 carries the difficult description and two NCM codes.
std::string Page(int rows) {
  std::string page = "<html><body><table>\n" + Row("Item", "CEST", "NCM/SH", "Descrição");
  for (int i = 0; i < rows; ++i) {
    char cest[16];
    std::snprintf(cest, sizeof cest, "%02d.%03d.00", 1 + i % 7, i);
    char ncm[16];
    std::snprintf(ncm, sizeof ncm, "%04d.10.00", 1000 + i);
    if (i == 7) {
      page += Row(std::to_string(i), cest, std::string(ncm) + "<br>9999.99.99", kDescricaoDificil);
    } else {
      page += Row(std::to_string(i), cest, ncm, "Descrição " + std::to_string(i));
    }
  }
  return page + "</table></body></html>\n";
}

// The lines the window would show for a page, each ended by LF.
std::string CoreLines(const std::string& page, TFormaResultado forma) {
  TLeituraCEST leitura;
  leitura.LerTexto(Utf8ToText(page));
  std::string out;
  EscreverResultado(leitura.Itens(), forma, [&](const Text& line) {
    out += TextToUtf8(line);
    out += '\n';
  });
  return out;
}

using Result = rolvane::testing::ProgramResult;

class CliE2eTest : public rolvane::testing::ScratchDirTest {
 protected:
  // Runs program (searched on PATH when it has no slash) with stdin from the given bytes.
  Result Spawn(const std::string& program, const std::vector<std::string>& args,
               const std::string& stdinBytes = "") {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return rolvane::testing::RunProgram(argv, dir_, stdinBytes);
  }

  Result Cli(const std::vector<std::string>& args, const std::string& stdinBytes = "") {
    return Spawn(ROLVANE_CLI, args, stdinBytes);
  }
};

struct Form {
  const char* name;
  TFormaResultado forma;
};
const Form kForms[] = {{"csv", TFormaResultado::CSV},
                       {"json", TFormaResultado::Json},
                       {"sql", TFormaResultado::InsertInto}};

TEST_F(CliE2eTest, EachFormatFromASavedPageAndStandardInput) {
  const std::string page = Page(40);
  WriteFile("page.html", page);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    const std::string want = CoreLines(page, f.forma);
    ASSERT_FALSE(want.empty());
    const Result fromFile = Cli({"--input", Path("page.html"), "--format", f.name});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, want);
    EXPECT_EQ(fromFile.err, "");
    const Result fromStdin = Cli({"--format", f.name, "--input", "-"}, "\xEF\xBB\xBF" + page);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, want);
    EXPECT_EQ(fromStdin.err, "");
  }
  // CSV is the default, and the JSON form is one line.
  EXPECT_EQ(Cli({"--input", Path("page.html")}).out, CoreLines(page, TFormaResultado::CSV));
  const std::string json = Cli({"--input", Path("page.html"), "--format", "json"}).out;
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  EXPECT_EQ(json.rfind("{\"ownsObjects\":true,\"listHelper\":[41],\"items\":[{\"cEST\":", 0), 0u)
      << json.substr(0, 80);
}

TEST_F(CliE2eTest, EachFormatFromALoopbackDownload) {
  const std::string page = Page(40);
  LoopbackServer server([&](const std::string&) { return LoopbackServer::Ok(page); });
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    const Result r =
        Cli({"--url", server.Url("/legislacao/convenios/2015/cv146_15"), "--format", f.name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CoreLines(page, f.forma));
    // Standard error is a file, not a terminal: no progress line.
    EXPECT_EQ(r.err, "");
  }
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_EQ(
      server.Requests().front().rfind("GET /legislacao/convenios/2015/cv146_15 HTTP/1.0\r\n", 0),
      0u);
}

TEST_F(CliE2eTest, AFailedDownloadExitsWithOneAndTheMessage) {
  LoopbackServer server([](const std::string&) {
    return std::string("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\nnada aqui");
  });
  const Result r = Cli({"--url", server.Url("/x")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The window's text, with LF line ends.
  EXPECT_EQ(r.err.rfind("Erro HTTP: 404 Not Found\nSocket Error: 0 \nURL: " + server.Url("/x") +
                            "\n\nResposta HTTP:\n",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nada aqui"), std::string::npos) << r.err;
  // Ends with the message's own line break: no full stop added, no second break.
  ASSERT_GE(r.err.size(), 2u);
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_NE(r.err[r.err.size() - 2], '\n');
  EXPECT_NE(r.err[r.err.size() - 2], '.');
}

TEST_F(CliE2eTest, AnUnreachableServerExitsWithOne) {
  std::string url;
  {
    LoopbackServer gone([](const std::string&) { return std::string(); });
    url = gone.Url("/");
  }
  const Result r = Cli({"--url", url});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Erro HTTP: 500 \n", 0), 0u) << r.err;
}

TEST_F(CliE2eTest, BadUsageExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "xml"}, {"--url", "a", "--input", "b"}, {"--nope"}, {"extra"}, {"--url"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const Result r = Cli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
  const Result help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Uso: rolvane-cli"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST_F(CliE2eTest, OutputIsLeftUntouchedOnFailureAndReplacedOnSuccess) {
  const std::string page = Page(10);
  WriteFile("page.html", page);
  WriteFile("cest.sql", "-- the good table of yesterday\n");
  LoopbackServer failing(
      [](const std::string&) { return std::string("HTTP/1.0 502 Bad Gateway\r\n\r\n"); });
  // A 200 answer whose body stops halfway: half a table must not replace the whole one.
  LoopbackServer cutShort([&](const std::string&) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
           page.substr(0, page.size() / 2);
  });
  // An "a" inside "parte" makes a range without numbers: the conversion fails.
  WriteFile("bad.html", "<table>" + Row("Item", "CEST", "NCM/SH", "D") +
                            Row("1", "21.001.00", "Capítulo 84 (parte)", "x") + "</table>");

  for (const auto& source : {std::vector<std::string>{"--url", failing.Url("/")},
                             std::vector<std::string>{"--url", cutShort.Url("/")},
                             std::vector<std::string>{"--input", Path("bad.html")}}) {
    SCOPED_TRACE(source.back());
    std::vector<std::string> args = source;
    args.insert(args.end(), {"--format", "sql", "--output", Path("cest.sql")});
    const Result r = Cli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    if (source.back() == cutShort.Url("/")) {
      EXPECT_EQ(
          r.err.rfind(
              "Erro HTTP: 200 OK\nSocket Error: 18 Transferência interrompida antes do fim\n", 0),
          0u)
          << r.err;
    }
    EXPECT_EQ(ReadFile("cest.sql"), "-- the good table of yesterday\n");
    EXPECT_EQ(Names().size(), 3u) << "a temporary file was left behind";
  }

  const Result ok =
      Cli({"--input", Path("page.html"), "--format", "sql", "--output", Path("cest.sql")});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "");
  // Yesterday's file is not in the sql form, so it is not compared, and says so.
  EXPECT_EQ(ok.err, "rolvane-cli: '" + Path("cest.sql") +
                        "' não está na forma sql (linha 1); não foi comparado com o novo "
                        "resultado\n");
  EXPECT_EQ(ReadFile("cest.sql"), CoreLines(page, TFormaResultado::InsertInto));
  EXPECT_EQ(Names().size(), 3u) << "a temporary file was left behind";
}

TEST_F(CliE2eTest, AReplacedOutputKeepsItsGroupOrSaysWhyNot) {
  // As root: root's file in the group daemon, replaced first by root, then by nobody, who
  // may not give a file away.
  if (::geteuid() != 0 || ::getgrnam("daemon") == nullptr || ::getpwnam("nobody") == nullptr)
    GTEST_SKIP() << "needs root, the group daemon and the user nobody";
  WriteFile("page.html", Page(3));
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  WriteFile("cest.csv", "old\n");
  ASSERT_EQ(::chown(Path("cest.csv").c_str(), 0, ::getgrnam("daemon")->gr_gid), 0);
  ASSERT_EQ(::chmod(Path("cest.csv").c_str(), 0646), 0);

  const Result root = Cli({"--input", Path("page.html"), "--output", Path("cest.csv")});
  EXPECT_EQ(root.status, 0) << root.err;
  // Nothing to warn of; the old text is no table, so it is not compared.
  EXPECT_EQ(root.err, "rolvane-cli: '" + Path("cest.csv") +
                          "' não está na forma csv (linha 1); não foi comparado com o novo "
                          "resultado\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("cest.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, ::getgrnam("daemon")->gr_gid);
  EXPECT_EQ(st.st_mode & 07777, 0646u);

  const Result nobody =
      Spawn("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", ROLVANE_CLI,
                        "--input", Path("page.html"), "--output", Path("cest.csv")});
  EXPECT_EQ(nobody.status, 0) << nobody.err;
  EXPECT_EQ(nobody.err, "rolvane-cli: aviso: '" + Path("cest.csv") +
                            "' foi substituído, mas sem o dono e o grupo que tinha: operação não "
                            "permitida\n"
                            "CEST: 0 entradas novas, 0 removidas, 0 descrições alteradas (de 3 "
                            "para 3)\n");
  EXPECT_EQ(ReadFile("cest.csv"), CoreLines(Page(3), TFormaResultado::CSV));
}

TEST_F(CliE2eTest, NobodysLinkInASharedFolderSteersNoOutput) {
  // As root, as a nightly job runs: nobody plants links in a folder like /tmp, pointing into
  // a folder only root may read. Each output refuses them and writes nothing; root's own
  // link there is followed.
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr)
    GTEST_SKIP() << "needs root and the user nobody, to plant nobody's links";
  WriteFile("page.html", Page(3));
  ASSERT_EQ(::mkdir(Path("root").c_str(), 0700), 0);
  WriteFile("root/secret.csv", "root's\n");
  WriteFile("root/erp.db", "root's database\n");
  ASSERT_EQ(::mkdir(Path("tmp").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Path("tmp").c_str(), 01777), 0);
  const auto plant = [&](const char* link, const char* to, uid_t owner) {
    ASSERT_EQ(::symlink(to, Path(link).c_str()), 0) << link;
    ASSERT_EQ(::lchown(Path(link).c_str(), owner, nobody->pw_gid), 0) << link;
  };
  plant("tmp/cest.csv", "../root/secret.csv", nobody->pw_uid);
  plant("tmp/erp.db", "../root/erp.db", nobody->pw_uid);
  plant("tmp/mudancas.jsonl", "../root/mudancas.jsonl", nobody->pw_uid);
  plant("tmp/relatorio.json", "../root/relatorio.json", nobody->pw_uid);
  const std::string refused =
      "o caminho passa por um link simbólico de outro usuário numa pasta compartilhada "
      "(gravável por todos, com sticky bit); links assim não são seguidos\n";
  const std::string create = "rolvane-cli: não foi possível criar o arquivo de '";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--output", Path("tmp/cest.csv")}, create + Path("tmp/cest.csv") + "': " + refused},
      {{"--sqlite", Path("tmp/erp.db")},
       "rolvane-cli: não foi possível abrir '" + Path("tmp/erp.db") + "': " + refused},
      {{"--output", Path("out.csv"), "--diferencas", Path("tmp/mudancas.jsonl")},
       create + Path("tmp/mudancas.jsonl") + "': " + refused},
      {{"--vigente-em", "2026-12-21", "--relatorio", Path("tmp/relatorio.json")},
       create + Path("tmp/relatorio.json") + "': " + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"--input", Path("page.html")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Cli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(ReadFile("root/secret.csv"), "root's\n");
  EXPECT_EQ(ReadFile("root/erp.db"), "root's database\n");
  struct stat st {};
  EXPECT_NE(::stat(Path("root/mudancas.jsonl").c_str(), &st), 0);
  EXPECT_NE(::stat(Path("root/relatorio.json").c_str(), &st), 0);
  EXPECT_NE(::stat(Path("out.csv").c_str(), &st), 0);

  ASSERT_EQ(::lchown(Path("tmp/cest.csv").c_str(), 0, 0), 0);
  const Result own = Cli({"--input", Path("page.html"), "--output", Path("tmp/cest.csv")});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(ReadFile("root/secret.csv"), CoreLines(Page(3), TFormaResultado::CSV));
  ASSERT_EQ(::lstat(Path("tmp/cest.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // SQLite refuses any link in the name it opens: it gets the database's own path.
  plant("tmp/own.db", "../root/own.db", 0);
  const Result sqlite = Cli({"--input", Path("page.html"), "--sqlite", Path("tmp/own.db")});
  EXPECT_EQ(sqlite.status, 0) << sqlite.err;
  ASSERT_EQ(::stat(Path("root/own.db").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  ASSERT_EQ(::lstat(Path("tmp/own.db").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(CliE2eTest, NobodysLinkPlantedDuringTheDownloadIsNotCompared) {
  // As root: the output's name is free in a folder like /tmp when the run starts; while the
  // page downloads, nobody plants a link there to a table only root may read. The comparison
  // reads none of it (its rows would go into the changes), and the link is what is replaced.
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr)
    GTEST_SKIP() << "needs root and the user nobody, to plant nobody's link";
  ASSERT_EQ(::mkdir(Path("root").c_str(), 0700), 0);
  const std::string secret = "01.001.00;1000;segredo de root\n";
  WriteFile("root/secret.csv", secret);
  ASSERT_EQ(::mkdir(Path("tmp").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Path("tmp").c_str(), 01777), 0);
  const std::string target = Path("tmp/cest.csv");
  LoopbackServer server([&](const std::string&) {
    if (::symlink("../root/secret.csv", target.c_str()) != 0 ||
        ::lchown(target.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
      ADD_FAILURE() << "the link was not planted";
    return LoopbackServer::Ok(Page(3));
  });
  const Result r =
      Cli({"--url", server.Url("/"), "--output", target, "--diferencas", Path("mudancas.jsonl")});
  EXPECT_EQ(r.status, 0) << r.err;
  // (What follows the line's start tells of the changes file, which is not written.)
  EXPECT_EQ(r.err.rfind("rolvane-cli: '" + target +
                            "' não pôde ser lido: o caminho passa por um link simbólico de outro "
                            "usuário numa pasta compartilhada (gravável por todos, com sticky "
                            "bit); links assim não são seguidos; não foi comparado com o novo "
                            "resultado",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find("segredo"), std::string::npos);
  struct stat st {};
  EXPECT_NE(::stat(Path("mudancas.jsonl").c_str(), &st), 0);
  ASSERT_EQ(::lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile("tmp/cest.csv"), CoreLines(Page(3), TFormaResultado::CSV));
  EXPECT_EQ(ReadFile("root/secret.csv"), secret);
}

TEST_F(CliE2eTest, ANameWithAControlCharacterIsQuotedEscaped) {
  // A name that would forge a line of the log, if written raw.
  WriteFile("page.html", Page(3));
  const std::string forged = Path("x\nrolvane-cli: sucesso\t\x1b[2K/cest.csv");
  const Result r = Cli({"--input", Path("page.html"), "--output", forged});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rolvane-cli: não foi possível criar o arquivo de '" + Path("x") +
                       "\\nrolvane-cli: sucesso\\t\\x1B[2K/cest.csv': arquivo ou pasta "
                       "inexistente\n");
}

TEST_F(CliE2eTest, SqlLoadsIntoSqliteUnchanged) {
  const int rows = 300;
  WriteFile("page.html", Page(rows));
  const Result cli =
      Cli({"--input", Path("page.html"), "--format", "sql", "--output", Path("cest.sql")});
  ASSERT_EQ(cli.status, 0) << cli.err;

  const std::string db = Path("cest.db");
  const Result load = Spawn("sqlite3", {"-bail", db},
                            "CREATE TABLE CEST (CEST TEXT, NCM TEXT, CONTEUDO TEXT);\nBEGIN;\n" +
                                ReadFile("cest.sql") + "COMMIT;\n");
  ASSERT_EQ(load.status, 0) << load.err << " (scripts/setup.sh installs sqlite3)";
  EXPECT_EQ(load.err, "");

  const Result count = Spawn("sqlite3", {db, "SELECT COUNT(*) FROM CEST;"});
  EXPECT_EQ(count.out, std::to_string(rows + 1) + "\n") << count.err;

  // The two entries of the difficult row come back byte for byte.
  const Result hard = Spawn("sqlite3", {db,
                                        "SELECT NCM, CONTEUDO FROM CEST WHERE CEST = "
                                        "'01.007.00' ORDER BY NCM;"});
  EXPECT_EQ(hard.out, std::string("1007.10.00|") + kDescricaoDificil + "\n9999.99.99|" +
                          kDescricaoDificil + "\n")
      << hard.err;
  const Result accents =
      Spawn("sqlite3", {db, "SELECT COUNT(*) FROM CEST WHERE CONTEUDO = 'Descrição 8';"});
  EXPECT_EQ(accents.out, "1\n") << accents.err;
}

}  // namespace
}  // namespace rolvane
