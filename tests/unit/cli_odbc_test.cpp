// --odbc without a database: the connection string's mask, the options that go with it, and
// a failed connection's message. The loads themselves run against real servers in
// scripts/test-integration.sh.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "output/odbc_mask.h"
#include "tests/support/cli_in_process.h"

namespace rolvane {
namespace {

TEST(OdbcMask, PasswordValuesAreMaskedWhateverTheirCaseOrBraces) {
  struct Case {
    const char* conexao;
    const char* mascarada;
  };
  const Case cases[] = {
      {"DSN=erp", "DSN=erp"},
      {"DSN=erp;UID=fiscal;PWD=s3gr3d0", "DSN=erp;UID=fiscal;PWD=***"},
      {"DSN=erp;pwd=s3gr3d0;UID=fiscal", "DSN=erp;pwd=***;UID=fiscal"},
      {"Driver={PostgreSQL Unicode};Password=abc;Server=db",
       "Driver={PostgreSQL Unicode};Password=***;Server=db"},
      {"PASSWORD=abc", "PASSWORD=***"},
      {" Pwd =abc;", " Pwd =***;"},
      {"PWD={a;b}}c;d};UID=x", "PWD=***;UID=x"},
      {"PWD= {a;b};UID=x", "PWD=***;UID=x"},
      {"PWD={never closed;UID=x", "PWD=***"},
      {"PWD=;UID=x", "PWD=***;UID=x"},
      {"UID=pwd;Database=Password", "UID=pwd;Database=Password"},
      {"Driver={x;PWD=y};Server=a", "Driver={x;PWD=y};Server=a"},
      {"MyPWD=keep;PWDX=keep", "MyPWD=keep;PWDX=keep"},
      {"PWD=a;PWD=b", "PWD=***;PWD=***"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conexao);
    EXPECT_EQ(output::ConexaoMascarada(c.conexao), c.mascarada);
  }
}

TEST(OdbcMask, ADriversMessageLosesThePasswordToo) {
  const std::vector<std::string> segredos = output::SegredosDaConexao("UID=x;PWD={se;gr}}edo}");
  EXPECT_EQ(output::SemSegredos("login failed: se;gr}edo and {se;gr}}edo}", segredos),
            "login failed: *** and ***");
  EXPECT_EQ(output::SemSegredos("a", output::SegredosDaConexao("PWD=a")), "a");
}

using Result = testing::CliResult;

Result RunOdbc(const std::vector<std::string>& args, std::optional<std::string> odbc = {}) {
  CliEnvironment environment;
  environment.odbc = std::move(odbc);
  return testing::RunCliInProcess(args, environment);
}

TEST(OdbcOptions, BadUsageExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--odbc", "DSN=x", "--sqlite", "a.db"}, "use --sqlite ou --odbc, não os dois"},
      {{"--odbc", "DSN=x", "--format", "sql"}, "--odbc grava no banco"},
      {{"--odbc", "DSN=x", "--output", "a"}, "--odbc grava no banco"},
      {{"--odbc", "DSN=x", "--table", "a.b.c.d"}, "nome de tabela inválido 'a.b.c.d'"},
      {{"--odbc", "DSN=x", "--table", "a..b"}, "nome de tabela inválido 'a..b'"},
      {{"--odbc", "DSN=x", "--table", "cest; DROP TABLE x"}, "nome de tabela inválido"},
      {{"--odbc", "DSN=x", "--csv-quote"}, "--csv-quote vale só para --format csv"},
      {{"--odbc"}, "ROLVANE_ODBC, que não está definida"},
      {{"--odbc", "erp"},
       "--odbc 'erp' não é uma cadeia de conexão ODBC, que tem a forma CHAVE=valor;...: para o "
       "DSN de mesmo nome, use DSN=erp (com usuário e senha: DSN=erp;UID=...;PWD=...)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = RunOdbc(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The variable, set but empty or a bare name.
  struct Env {
    const char* value;
    const char* message;
  };
  const Env envs[] = {
      {"", "--odbc sem valor lê a cadeia de conexão da variável ROLVANE_ODBC, que está vazia"},
      {"erp", "ROLVANE_ODBC 'erp' não é uma cadeia de conexão ODBC"},
  };
  for (const Env& e : envs) {
    SCOPED_TRACE(e.value);
    const Result r = RunOdbc({"--odbc"}, std::string(e.value));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(e.message), std::string::npos) << r.err;
  }
}

TEST(OdbcOptions, AFailedConnectionNamesTheStringWithoutItsPassword) {
  const std::string page =
      "<table><tr><td>x</td></tr><tr><td>1</td><td>01.001.00</td><td>3815.12.10</td>"
      "<td>Catalisadores</td></tr></table>";
  // Our reason first, then the string with its password hidden, then the driver manager's
  // own diagnostic. From the argument and from ROLVANE_ODBC alike.
  struct Case {
    std::string conexao;
    std::string motivo;
  };
  const std::vector<Case> cases = {
      {"Driver=/nao/existe/driver.so;UID=fiscal;PWD={S3gr3d0;x}",
       "o driver '/nao/existe/driver.so' não pôde ser carregado (a biblioteca falta ou não "
       "abre); a cadeia é Driver=/nao/existe/driver.so;UID=fiscal;PWD=***; o driver diz: ["},
      {"DSN=rolvane-nao-existe;UID=fiscal;PWD=S3gr3d0-x",
       "o DSN 'rolvane-nao-existe' não está no odbc.ini; a cadeia é "
       "DSN=rolvane-nao-existe;UID=fiscal;PWD=***; o driver diz: [IM002]"},
  };
  for (const Case& c : cases) {
    for (const bool ambiente : {false, true}) {
      SCOPED_TRACE(c.conexao + (ambiente ? " (ROLVANE_ODBC)" : ""));
      std::istringstream in(page);
      std::ostringstream out;
      std::ostringstream err;
      CliEnvironment environment;
      environment.input = &in;
      std::vector<std::string> args = {"--input", "-", "--odbc"};
      if (ambiente)
        environment.odbc = c.conexao;
      else
        args.push_back(c.conexao);
      EXPECT_EQ(RunCli(args, out, err, environment), 1);
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(err.str().rfind("rolvane-cli: não foi possível conectar: " + c.motivo, 0), 0u)
          << err.str();
      EXPECT_EQ(err.str().find("S3gr3d0"), std::string::npos) << err.str();
    }
  }
}

}  // namespace
}  // namespace rolvane
