/*
 * Checks how a table name is split, accepted and quoted for SQL. A dotted name of one to three
 * parts is broken up by PartesDoNomeDeTabela, where an empty list means refusal, and the quoting
 * functions put each part, not the whole name, between the given marks.
 */
#include "output/sql_identifier.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace rolvane {
namespace {

TEST(SqlIdentifier, OneToThreePlainParts) {
  EXPECT_EQ(PartesDoNomeDeTabela("CEST"), (std::vector<std::string_view>{"CEST"}));
  EXPECT_EQ(PartesDoNomeDeTabela("fiscal.cest_nfe"),
            (std::vector<std::string_view>{"fiscal", "cest_nfe"}));
  EXPECT_EQ(PartesDoNomeDeTabela("erp.dbo.CEST"),
            (std::vector<std::string_view>{"erp", "dbo", "CEST"}));
  // Both parts are exactly 64 characters, the second being an underscore and 63 digits, and pass;
  // the 65-character name below fails. A digit may follow but not lead a part.
  EXPECT_TRUE(NomeDeTabelaValido(std::string(64, 'a') + "._" + std::string(63, '9')));
  for (const std::string& bad :
       {std::string(), std::string("."), std::string("a."), std::string(".a"), std::string("a..b"),
        std::string("a.b.c.d"), std::string("a b"), std::string("a;b"), std::string("a\"b"),
        std::string("a`b"), std::string("a]b"), std::string("1a"), std::string("a-b"),
        std::string("ação"), std::string(65, 'a')}) {
    EXPECT_TRUE(PartesDoNomeDeTabela(bad).empty()) << bad;
    EXPECT_FALSE(NomeDeTabelaValido(bad)) << bad;
  }
}

TEST(SqlIdentifier, EachPartBetweenTheGivenQuotes) {
  EXPECT_EQ(NomeDeTabelaEntre("fiscal.cest", "\"", "\""), "\"fiscal\".\"cest\"");
  EXPECT_EQ(NomeDeTabelaEntre("erp.cest", "`", "`"), "`erp`.`cest`");
  EXPECT_EQ(NomeDeTabelaEntre("erp.dbo.CEST", "[", "]"), "[erp].[dbo].[CEST]");
  // A DBMS that quotes no identifier: the checked name as it is.
  EXPECT_EQ(NomeDeTabelaEntre("fiscal.cest", "", ""), "fiscal.cest");
  EXPECT_EQ(NomeDeTabelaSQL("erp.cest", TDialetoSQL::MySQL), u"`erp`.`cest`");
  // Quoted, a reserved word can serve as a table name.
  EXPECT_EQ(NomeDeTabelaSQL("select", TDialetoSQL::SQLServer), u"[select]");
}

}  // namespace
}  // namespace rolvane
