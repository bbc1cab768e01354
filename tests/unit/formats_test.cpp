#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/encoding.h"
#include "core/error_text.h"
#include "output/forms.h"
#include "tests/support/item_edits.h"

using namespace rolvane;

namespace {

std::unique_ptr<TRolvane> Item(Text cest, Text ncm, Text descricao) {
  return NovoItem(std::move(cest), std::move(ncm), std::move(descricao));
}

std::string Utf8(TextView text) {
  return TextToUtf8(text);
}

// The window's lines of a list, and of one item alone.
std::vector<Text> Lines(const TRolvaneItems& itens, TFormaResultado forma) {
  std::vector<Text> lines;
  EscreverResultado(itens, forma, [&](Text&& line) { lines.push_back(std::move(line)); });
  return lines;
}

Text LineOf(const TRolvane& item, TFormaResultado forma) {
  TRolvaneItems itens;
  itens.Add(NovoItem(Text(item.CEST()), Text(item.NCM()), Text(item.Descricao())));
  const std::vector<Text> lines = Lines(itens, forma);
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? Text() : lines[0];
}

Text LinhaCSV(const TRolvane& item) {
  return LineOf(item, TFormaResultado::CSV);
}

Text LinhaSQL(const TRolvane& item) {
  return LineOf(item, TFormaResultado::InsertInto);
}

Text TextoJSON(const TRolvaneItems& itens) {
  const std::vector<Text> lines = Lines(itens, TFormaResultado::Json);
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? Text() : lines[0];
}

}  // namespace

TEST(ResultLines, CsvAndSqlTable) {
  struct Case {
    Text cest, ncm, descricao;
    Text csv, sqlValues;
  };
  const Case cases[] = {
      {u"01", u"02", u"abc", u"01;02;abc", u"'01', '02', 'abc'"},
      {u"01", u"", u"abc", u"01;;abc", u"'01', '', 'abc'"},
      {u"", u"", u"", u";;", u"'', '', ''"},
      {u"01", u"02", u"a;b", u"01;02;a;b", u"'01', '02', 'a;b'"},
      {u"01", u"02", u"d'x", u"01;02;d'x", u"'01', '02', 'd''x'"},
      {u"01", u"02", u"''", u"01;02;''", u"'01', '02', ''''''"},
      {u"01", u"02", u"50%", u"01;02;50%", u"'01', '02', '50%'"},
      {u" 01 ", u"02", u" a ", u" 01 ;02; a ", u"' 01 ', '02', ' a '"},
      // Nothing but the quotation mark is touched: a backslash stays as it is.
      {u"01", u"02", u"a\\'b\"c\r\nd", u"01;02;a\\'b\"c\r\nd", u"'01', '02', 'a\\''b\"c\r\nd'"},
      {u"01", u"02", u"%s %d", u"01;02;%s %d", u"'01', '02', '%s %d'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.csv));
    const auto item = Item(c.cest, c.ncm, c.descricao);
    EXPECT_EQ(Utf8(LinhaCSV(*item)), Utf8(c.csv));
    EXPECT_EQ(Utf8(LinhaSQL(*item)),
              Utf8(u"INSERT INTO CEST (CEST, NCM, CONTEUDO) VALUES (" + c.sqlValues + u");"));
  }
}

TEST(ResultLines, OneLinePerItemInListOrder) {
  TRolvaneItems itens;
  itens.Add(Item(u"01", u"1", u"x"));
  itens.Add(Item(u"01", u"1", u"x"));
  itens.Add(Item(u"02", u"2", u"y"));
  for (auto forma : {TFormaResultado::CSV, TFormaResultado::InsertInto}) {
    std::vector<Text> lines;
    EscreverResultado(itens, forma, [&](const Text& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_NE(lines[1], lines[2]);
  }
  TRolvaneItems empty;
  int count = 0;
  EscreverResultado(empty, TFormaResultado::CSV, [&](const Text&) { ++count; });
  EscreverResultado(empty, TFormaResultado::InsertInto, [&](const Text&) { ++count; });
  EXPECT_EQ(count, 0);
  std::vector<Text> json;
  EscreverResultado(empty, TFormaResultado::Json, [&](const Text& line) { json.push_back(line); });
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(Utf8(json[0]), R"({"ownsObjects":true,"listHelper":[0],"items":null})");
}

TEST(ErrorText, FullStopRule) {
  struct Case {
    Text message, shown;
  };
  const Case cases[] = {
      {u"", u""},
      {u"abc", u"abc."},
      {u"'' is not a valid integer value", u"'' is not a valid integer value."},
      {u"code 9", u"code 9."},
      {u"see:", u"see:."},
      {u"done.", u"done."},
      {u"(x)", u"(x)"},
      {u"stop!", u"stop!"},
      {u"a,", u"a,"},
      {u"a ", u"a "},
      {u"line\r\n", u"line\r\n"},
      {u"/", u"/."},
      {u"\u00E7", u"\u00E7."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.message));
    EXPECT_EQ(TextoDoErro(c.message), c.shown);
  }
}

TEST(ErrorText, ApplicationTitleRule) {
  struct Case {
    Text path, title;
  };
  const Case cases[] = {
      {u"QUERY.EXE", u"Query"},
      {u"C:\\Programas\\ROLVANE.EXE", u"Rolvane"},
      {u"/usr/local/bin/Rolvane", u"Rolvane"},
      {u"/opt/app/rolvane-cli", u"rolvane-cli"},
      {u"./my.app.exe", u"my"},
      {u"/a.b/PROG", u"Prog"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    EXPECT_EQ(Utf8(TituloAplicacao(c.path)), Utf8(c.title));
  }
}

TEST(Json, ListThatNeverHeldAnItem) {
  TRolvaneItems itens;
  EXPECT_EQ(Utf8(TextoJSON(itens)), R"({"ownsObjects":true,"listHelper":[0],"items":null})");
}

TEST(Json, ListWhoseItemsWereAllRemoved) {
  for (int added : {1, 3, 8}) {
    SCOPED_TRACE(added);
    TRolvaneItems itens;
    for (int i = 0; i < added; ++i)
      itens.Add(Item(u"1", u"2", u"3"));
    while (itens.Count() > 0)
      Delete(itens, 0);
    EXPECT_EQ(Utf8(TextoJSON(itens)), R"({"ownsObjects":true,"listHelper":[0],"items":[null]})");
  }
}

TEST(Json, FiveItemsInEightSlots) {
  TRolvaneItems itens;
  for (int i = 0; i < 5; ++i)
    itens.Add(Item(u"1", FormatInteger(i), u"d"));
  ASSERT_EQ(itens.Capacity(), 8);
  EXPECT_EQ(Utf8(TextoJSON(itens)),
            R"({"ownsObjects":true,"listHelper":[5],"items":[)"
            R"({"cEST":"1","nCM":"0","descricao":"d"},{"cEST":"1","nCM":"1","descricao":"d"},)"
            R"({"cEST":"1","nCM":"2","descricao":"d"},{"cEST":"1","nCM":"3","descricao":"d"},)"
            R"({"cEST":"1","nCM":"4","descricao":"d"}]})");
}

TEST(Json, IllustrationWithThreeItemsInFourSlots) {
  TRolvaneItems itens;
  itens.Add(Item(u"99.001.00", u"9999.10.00", u"Pe\u00E7as p/ m\u00E1quinas"));
  itens.Add(Item(u"99.001.00", u"9999.20.00", u"Pe\u00E7as p/ m\u00E1quinas"));
  itens.Add(Item(u"99.002.00", u"9998", u"Tubo \"A\" de a\u00E7o"));
  ASSERT_EQ(itens.Capacity(), 4);
  EXPECT_EQ(
      Utf8(TextoJSON(itens)),
      R"({"ownsObjects":true,"listHelper":[3],"items":[{"cEST":"99.001.00","nCM":"9999.10.00","descricao":"Pe\u00E7as p\/ m\u00E1quinas"},{"cEST":"99.001.00","nCM":"9999.20.00","descricao":"Pe\u00E7as p\/ m\u00E1quinas"},{"cEST":"99.002.00","nCM":"9998","descricao":"Tubo \"A\" de a\u00E7o"}]})");
}

TEST(Json, TextEncoding) {
  struct Case {
    Text text;
    std::string written;
  };
  const Case cases[] = {
      {u"", R"("")"},
      {u"plain text 123 ;:%", R"("plain text 123 ;:%")"},
      {u"\"", R"("\"")"},
      {u"\\", R"("\\")"},
      {u"/", R"("\/")"},
      {u"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {Text(1, u'\0') + u"\x01\x1F\x0B", R"("\u0000\u0001\u001F\u000B")"},
      {u"\u00E7\u00E3\u00E9", R"("\u00E7\u00E3\u00E9")"},
      {u"\x7F", "\"\x7F\""},
      {u"\x80", R"("\u0080")"},
      {u"\u20AC\uFFFF", R"("\u20AC\uFFFF")"},
      {u"\U0001F600", R"("\uD83D\uDE00")"},
      {u"\xDC00", R"("\uDC00")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TRolvaneItems itens;
    itens.Add(Item(c.text, u"", u""));
    EXPECT_EQ(Utf8(TextoJSON(itens)), R"({"ownsObjects":true,"listHelper":[1],"items":[{"cEST":)" +
                                          c.written + R"(,"nCM":"","descricao":""}]})");
  }
}

TEST(Json, CommaNullDeletion) {
  struct Case {
    Text descricao;
    std::string written;
  };
  const Case cases[] = {
      {u"a,nullb", R"("ab")"},
      {u",null,null", R"("")"},
      {u"a,NULL b,Null", R"("a,NULL b,Null")"},
      {u"a, null", R"("a, null")"},
      // The deletion joins ",nu" and "ll" into a new ",null", which stays.
      {u",nu,nullll", R"(",null")"},
      {u",,nullnull", R"(",null")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TRolvaneItems itens;
    itens.Add(Item(u"1", u"2", c.descricao));
    itens.Add(Item(u"1", u"3", u"x"));
    itens.Add(Item(u"1", u"4", u"x"));  // three items in four slots: one null to delete
    EXPECT_EQ(
        Utf8(TextoJSON(itens)),
        R"({"ownsObjects":true,"listHelper":[3],"items":[{"cEST":"1","nCM":"2","descricao":)" +
            c.written +
            R"(},{"cEST":"1","nCM":"3","descricao":"x"},{"cEST":"1","nCM":"4","descricao":"x"}]})");
  }
}
