#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "output/forms.h"
#include "tests/reference/reference.h"
#include "tests/support/item_edits.h"

namespace rolvane {
namespace {

std::string LinesEncoded(const TRolvaneItems& itens, TFormaResultado forma) {
  return reference::EscreverResultadoUtf8(itens, forma);
}

std::string Bytes(const TRolvaneItems& itens, const TOpcoesTexto& opcoes) {
  std::string bytes;
  EscreverEntradasUtf8(TEntradasDoLeitor(itens), opcoes,
                       [&](std::string_view block) { bytes += block; });
  return bytes;
}

std::string Blocks(const TRolvaneItems& itens, TFormaResultado forma, size_t* blocks) {
  std::string bytes;
  *blocks = 0;
  TOpcoesTexto opcoes;
  opcoes.forma = forma;
  EscreverEntradasUtf8(TEntradasDoLeitor(itens), opcoes, [&](std::string_view block) {
    EXPECT_FALSE(block.empty());
    bytes += block;
    ++*blocks;
  });
  return bytes;
}

// The window's lines, which must be the plain forms' lines unit for unit (lone surrogates
// and all, which only the bytes turn into U+FFFD).
std::vector<Text> Lines(const TRolvaneItems& itens, TFormaResultado forma) {
  std::vector<Text> lines;
  EscreverResultado(itens, forma, [&](Text&& line) { lines.push_back(std::move(line)); });
  return lines;
}

void AddItem(TRolvaneItems& itens, Text cest, Text ncm, Text descricao) {
  itens.Add(NovoItem(std::move(cest), std::move(ncm), std::move(descricao)));
}

constexpr TFormaResultado kFormas[] = {TFormaResultado::CSV, TFormaResultado::Json,
                                       TFormaResultado::InsertInto};

TEST(EscreverEntradasUtf8, SameBytesAsTheLinesOnAwkwardTexts) {
  const char16_t high = static_cast<char16_t>(0xD83D);
  const char16_t low = static_cast<char16_t>(0xDE00);
  struct Case {
    const char* name;
    Text cest, ncm, descricao;
  };
  const std::vector<Case> cases = {
      {"empty fields", u"", u"", u""},
      {"plain code", u"01.001.00", u"8708.29.99", u"Peças; \"quoted\""},
      {"quotes doubled in sql", u"'", u"''", u"d'água 'x'"},
      {"pair inside a field", Text(u"a") + high + low, u"1", Text{high, low}},
      {"lone high at a field's end", Text(u"01") + high, Text{low} + u"2", Text{high}},
      {"lone low, reversed pair", Text{low, high}, Text{low}, Text{low, low, high, high}},
      {"every width", u"\u007F\u0080\u07FF\u0800\uFFFF", u"\u00E7\u00E3", u"\u20AC"},
      {"nul and line breaks", Text(u"a\0b", 3), u"\r\n", Text(1, u'\0')},
  };
  for (const Case& c : cases) {
    TRolvaneItems itens;
    AddItem(itens, c.cest, c.ncm, c.descricao);
    AddItem(itens, c.descricao, c.cest, c.ncm);
    for (TFormaResultado forma : kFormas) {
      SCOPED_TRACE(::testing::Message() << c.name << ", form " << static_cast<int>(forma));
      size_t blocks = 0;
      EXPECT_EQ(Blocks(itens, forma, &blocks), LinesEncoded(itens, forma));
      EXPECT_EQ(blocks, 1u);
      EXPECT_EQ(Lines(itens, forma), reference::Linhas(itens, forma));
    }
  }
}

TEST(EscreverEntradasUtf8, ManyLinesGoOutInBlocksWithTheSameBytes) {
  std::mt19937 random(7);
  const std::vector<char16_t> units = {u'0',
                                       u'.',
                                       u'\'',
                                       u';',
                                       u'\u00E7',
                                       u'\u20AC',
                                       static_cast<char16_t>(0xD83D),
                                       static_cast<char16_t>(0xDE00)};
  auto randomText = [&](size_t maxLength) {
    Text text;
    const size_t length = std::uniform_int_distribution<size_t>(0, maxLength)(random);
    for (size_t k = 0; k < length; ++k)
      text += units[std::uniform_int_distribution<size_t>(0, units.size() - 1)(random)];
    return text;
  };
  TRolvaneItems itens;
  for (int i = 0; i < 20000; ++i)
    AddItem(itens, randomText(12), randomText(12), randomText(60));
  // One description far longer than a block.
  AddItem(itens, u"99", u"1", Text(200000, u'\''));
  AddItem(itens, u"99", u"2", u"after");
  for (TFormaResultado forma : kFormas) {
    SCOPED_TRACE(static_cast<int>(forma));
    size_t blocks = 0;
    EXPECT_EQ(Blocks(itens, forma, &blocks), LinesEncoded(itens, forma));
    EXPECT_EQ(Lines(itens, forma), reference::Linhas(itens, forma));
    if (forma != TFormaResultado::Json) {
      EXPECT_GT(blocks, 10u);
    }
  }
}

// A long list written by parts on threads: every form and option gives the bytes of the one
// thread, the JSON document's storage slots and first comma included.
TEST(EscreverEntradasUtf8, OnThreadsTheSameBytes) {
  std::mt19937 random(21);
  auto code = [&] {
    return FormatInteger(std::uniform_int_distribution<int32_t>(0, 999999)(random));
  };
  TRolvaneItems itens;
  for (int i = 0; i < 40000; ++i)
    AddItem(itens, u"01." + code() + u".00", code(), i % 7 == 0 ? u"a;\"b'\u00E7" : u"d");
  for (TFormaResultado forma : {TFormaResultado::CSV, TFormaResultado::Json,
                                TFormaResultado::InsertInto, TFormaResultado::JsonLinhas}) {
    for (bool options : {false, true}) {
      TOpcoesTexto opcoes;
      opcoes.forma = forma;
      opcoes.csvAspas = options;
      opcoes.digitos = options;
      opcoes.dialeto = options ? TDialetoSQL::MySQL : TDialetoSQL::Padrao;
      const std::string want = Bytes(itens, opcoes);
      for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(::testing::Message() << "form " << static_cast<int>(forma) << ", options "
                                          << options << ", threads " << threads);
        opcoes.linhasDeExecucao = threads;
        EXPECT_TRUE(Bytes(itens, opcoes) == want);
      }
    }
  }
}

// The JSON document is written straight from the items, each string deleting its own
// ",null" runs: the deletion and the storage slots must still come out as in
// reference::TextoJSON, which deletes them over the whole document.
TEST(EscreverEntradasUtf8, JsonWrittenStraightGivesTheDocumentsBytes) {
  struct Case {
    const char* name;
    std::vector<Text> descricoes;
    int removed;  // items deleted again after adding, leaving empty slots
  };
  const std::vector<Case> cases = {
      {"comma null inside a text", {u"a,null", u",null,null", u",nullnull"}, 0},
      {"joined by a deletion stays", {u",n,nullull"}, 0},
      {"other case or a blank stays", {u",NULL", u", null", u",nul"}, 0},
      {"escapes next to a comma", {u",\nul\u006C", u",/null", Text(u",\n") + u"ull"}, 0},
      {"five items in eight slots", {u"1", u"2", u"3", u"4", u"5"}, 0},
      {"every item removed again", {u"1", u"2", u"3"}, 3},
      {"some removed", {u"1", u"2", u"3", u"4", u"5"}, 2},
      {"slash, quote, accents, controls", {u"p/ \"x\" \u00E7\u007F\u0080\t\r\n\x01"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRolvaneItems itens;
    for (const Text& d : c.descricoes)
      AddItem(itens, u"01,null", u"2", d);
    for (int k = 0; k < c.removed; ++k)
      Delete(itens, 0);
    size_t blocks = 0;
    EXPECT_EQ(Blocks(itens, TFormaResultado::Json, &blocks),
              LinesEncoded(itens, TFormaResultado::Json));
    EXPECT_EQ(Lines(itens, TFormaResultado::Json), reference::Linhas(itens, TFormaResultado::Json));
  }
}

TEST(EscreverEntradasUtf8, EmptyListWritesWhatTheLinesGive) {
  TRolvaneItems itens;
  for (TFormaResultado forma : kFormas) {
    SCOPED_TRACE(static_cast<int>(forma));
    size_t blocks = 0;
    EXPECT_EQ(Blocks(itens, forma, &blocks), LinesEncoded(itens, forma));
  }
}

}  // namespace
}  // namespace rolvane
