// The password of an ODBC connection string, kept out of every message.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/odbc_mask.h"

namespace rolvane {
namespace {

// Checks that password values are replaced by three asterisks in a connection string, and that the
// secrets taken from such a string are removed from a driver's message. The rest of the text must
// come through unchanged.
TEST(OdbcMask, PasswordValuesAreMaskedWhateverTheirCaseOrBraces) {
  struct Case {
    const char* conexao;
    const char* mascarada;
  };
  // The key must match whole, so MyPWD and PWDX are kept. In a braced value a semicolon is plain
  // text and "}}" does not close it; a brace never closed masks everything to the end.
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
    EXPECT_EQ(cli::ConexaoMascarada(c.conexao), c.mascarada);
  }
}

TEST(OdbcMask, ADriversMessageLosesThePasswordToo) {
  const std::vector<std::string> segredos = cli::SegredosDaConexao("UID=x;PWD={se;gr}}edo}");
  // Both spellings go: the braced one and the value with "}}" read as "}".
  EXPECT_EQ(cli::SemSegredos("login failed: se;gr}edo and {se;gr}}edo}", segredos),
            "login failed: *** and ***");
  // A one-letter password is not replaced, as it would match ordinary letters.
  EXPECT_EQ(cli::SemSegredos("a", cli::SegredosDaConexao("PWD=a")), "a");
}

}  // namespace
}  // namespace rolvane
