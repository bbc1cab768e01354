// Chapter references, ranges and space-separated NCM lists: what each entry turns into, the
// order and storage the two passes leave, the failure state, and the one-sweep passes
// against a plain one-edit-at-a-time version of the same steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/items.h"
#include "core/text_ops.h"
#include "reading/leitura_cest.h"
#include "reading/ncm_expansion.h"
#include "tests/reference/reference.h"
#include "tests/support/page_markup.h"

namespace rolvane {
namespace {

std::string U8(TextView text) {
  return TextToUtf8(text);
}

Text Digits(int64_t value) {
  const std::string s = std::to_string(value);
  // Widens char by char, which is enough because to_string yields only ASCII digits and a minus
  // sign.
  return Text(s.begin(), s.end());
}

// Joins the pieces by appending (GCC 12 warns wrongly on chains of plain + text).
Text Junta(std::initializer_list<TextView> partes) {
  Text out;
  for (TextView parte : partes)
    out += parte;
  return out;
}

// Takes the two ends as text because the message repeats them as the page wrote them, "0001" with
// its zeros. The count is 64-bit since a range from 0 to 2147483647 holds one code more than
// int32_t can.
Text RangeMessage(const Text& de, const Text& ate, int64_t codigos) {
  return Junta({u"A faixa de NCM ", de, u" a ", ate, u" dá ", Digits(codigos),
                u" códigos; o limite é ", Digits(kMaxCodigosPorFaixa)});
}

// Gives the tests write access to the reader's list, so entries can be placed there directly
// without building and reading a page.
class Leitor : public TLeituraCEST {
 public:
  void Adicionar(Text cest, Text ncm, Text descricao) {
    Itens().Add(NovoItem(std::move(cest), std::move(ncm), std::move(descricao)));
  }
};

struct Item {
  Text cest, ncm, descricao;
  bool operator==(const Item&) const = default;
};

std::vector<Item> Conteudo(const TRolvaneItems& itens) {
  std::vector<Item> out;
  for (int32_t i = 0; i < itens.Count(); ++i) {
    out.push_back({Text(itens[i].CEST()), Text(itens[i].NCM()), Text(itens[i].Descricao())});
  }
  return out;
}

std::string Mostrar(const std::vector<Item>& itens) {
  std::string out;
  for (const Item& i : itens) {
    out += '[';
    out += U8(i.cest);
    out += " '";
    // The quotes make an empty or all-blank NCM visible in a failure message; such texts are
    // expected results in several cases.
    out += U8(i.ncm);
    out += "' ";
    out += U8(i.descricao);
    out += ']';
  }
  return out;
}

std::string Rodada(int round, const TRolvaneItems& itens) {
  std::string out = "round ";
  out += std::to_string(round);
  out += ": ";
  out += Mostrar(Conteudo(itens));
  return out;
}

// What running both passes the way Ler does leaves: the list, its storage and the error.
struct Resultado {
  std::vector<Item> itens;
  int32_t capacidade = 0;
  std::optional<std::string> erro;  // "<type>: <message>"
  bool operator==(const Resultado&) const = default;
};

// Runs the passes and records what they leave. Only the two expected error types are caught, so a
// different exception still fails the test. The list is read after the catch, which makes the
// half-done state of a failed run part of the comparison.
template <typename Passes>
Resultado Rodar(TRolvaneItems& itens, Passes&& passes) {
  Resultado r;
  try {
    passes();
  } catch (const EConvertError& e) {
    // The type goes in front of the message, so the same words thrown as another type count as a
    // difference.
    r.erro = std::string("EConvertError: ") + e.what();
  } catch (const EFaixaNCMError& e) {
    r.erro = std::string("EFaixaNCMError: ") + e.what();
  }
  r.itens = Conteudo(itens);
  r.capacidade = itens.Capacity();
  return r;
}

Resultado RodarRapido(Leitor& leitor) {
  return Rodar(leitor.Itens(), [&] {
    // The order matters: chapter texts contain spaces and must be rewritten before the split sees
    // them. An error here also skips the split.
    TratarCapitulos(leitor.Itens());
    SepararPorEspaco(leitor.Itens());
  });
}

Resultado RodarReferencia(Leitor& leitor) {
  // Keeps the same two steps in the same order as the fast run, so that any difference comes from
  // the passes themselves.
  return Rodar(leitor.Itens(), [&] {
    reference::TratarCapitulos(leitor.Itens());
    reference::SepararPorEspaco(leitor.Itens());
  });
}

std::vector<Text> Ncms(const std::vector<Item>& itens) {
  std::vector<Text> out;
  for (const Item& i : itens)
    out.push_back(i.ncm);
  return out;
}

// --- What each NCM text turns into --------------------------------------------------------

TEST(NcmExpansion, EachEntryBecomesOneItemPerCode) {
  struct Case {
    Text ncm;
    std::vector<Text> want;
  };
  // In a chapter text "a" becomes "+" for a range, while "e" and the comma become "|". "Capítulos
  // 84, 85 e 87 a 89" turns into "84| 85 | 87 + 89", then "84| 85 |87|88|89", and each part
  // becomes an item. The letters are replaced inside words as well, which is how "exceto" leaves
  // "xc" and "to". Pieces split at spaces stand behind the first in reverse, as with the three
  // 8544 codes.
  const std::vector<Case> cases = {
      {u"Capítulos 28 a 31", {u"28", u"29", u"30", u"31"}},
      {u"CAPÍTULOS 28 A 31", {u"28", u"29", u"30", u"31"}},
      {u"Capítulos 84, 85 e 87 a 89", {u"84", u"85", u"87", u"88", u"89"}},
      {u"Capítulo 39", {u"39"}},
      {u"Capítulos 26 e 28 a 30 e 32", {u"26", u"32", u"", u"28", u"29", u"30"}},
      {u"Capítulos 01 a 03", {u"1", u"2", u"3"}},
      {u"Capítulos 31 a 28", {}},
      {u"Capítulo 40, exceto 4001", {u"40", u"", u"xc", u"to", u"4001"}},
      {u"Capítulos 28 – 31", {u"28", u"31", u"", u""}},
      {u"8544.42.00 8544.49.00 8544.60.00", {u"8544.42.00", u"8544.60.00", u"8544.49.00"}},
      // Without the "cap" prefix nothing is rewritten; "|" splits like a space.
      {u"Ex: 28 a 31, e+1", {u"Ex:", u"e+1", u"31,", u"a", u"28"}},
      {u"12|34 56", {u"12", u"56", u"34"}},
      {u"28+31", {u"28+31"}},
      {u"12\u00A034", {u"12\u00A034"}},  // only U+0020 separates
      {u"12\t34", {u"12\t34"}},
      {u"   ", {u"   "}},
      {u"", {u""}},
      // The prefix test lowers A to Z only.
      {u"Cáp 10 a 12", {u"Cáp", u"12", u"a", u"10"}},
      {u"ca", {u"ca"}},
      {u"Capítulos", {u""}},
      {u"capitulo 5 a 5", {u"5"}},
      {u"Capítulo\t12", {u"12"}},  // the tab is blanked, then trimmed away
      {u"Capítulo 84 e 85 e 87", {u"84", u"85", u"87"}},
      // Only the first range is expanded; its stops go with the cut.
      {u"Capítulos 1 a 3 a 5", {u"5", u"1", u"2", u"3"}},
      {u"Capítulos 1 a 3, 7 a 9", {u"7", u"9", u"+", u"1", u"2", u"3"}},
      // Blanks inside a number are skipped by the scans.
      {u"Capítulos 2 8 a 3 0", {u"28", u"29", u"30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.ncm));
    Leitor leitor;
    leitor.Adicionar(u"01.001.00", c.ncm, u"Desc");
    // Each case starts from a single entry in a new list, so every item that comes out stems from
    // that one text.
    const Resultado r = RodarRapido(leitor);
    ASSERT_FALSE(r.erro) << *r.erro;
    EXPECT_EQ(Ncms(r.itens), c.want);
    for (const Item& i : r.itens) {
      // The pieces must carry over the CEST and the description of the entry they came from; only
      // the NCM differs.
      EXPECT_EQ(i.cest, u"01.001.00");
      EXPECT_EQ(i.descricao, u"Desc");
    }
  }
}

TEST(NcmExpansion, FailingRangeLeavesTheItemWithItsCutText) {
  struct Case {
    Text ncm;
    Text cut;
    std::string erro;
  };
  // The range is cut out of the text before its ends are converted, so a failure leaves the
  // shortened text. "84 (parte)" becomes "84 (p+rt|)"; the cut takes "p+r", leaving "84 (t|)", and
  // with no digits on either side the conversion fails on an empty text. The last two cases
  // convert well but exceed the limit on codes: 0 to 100000 counts both ends and gives 100001.
  const std::vector<Case> cases = {
      {u"Capítulo 84 (parte)", u"84 (t|)", "EConvertError: '' is not a valid integer value"},
      {u"Capítulos a 5", u"", "EConvertError: '' is not a valid integer value"},
      {u"Capítulos 7 a", u"", "EConvertError: '' is not a valid integer value"},
      // "cap." passes the prefix test, and its "a" becomes the first "+".
      {u"cap. 10 a 12", u". 10 + 12", "EConvertError: '' is not a valid integer value"},
      {u"Capítulos 1 a 2147483648", u"",
       "EConvertError: '2147483648' is not a valid integer value"},
      {u"Capítulos 99999999999 a 1", u"",
       "EConvertError: '99999999999' is not a valid integer value"},
      {u"Capítulos 0 a 100000", u"",
       U8(Junta({u"EFaixaNCMError: ", RangeMessage(u"0", u"100000", 100001)}))},
      {u"Capítulos 7, 0001 a 2147483647", u"7",
       U8(Junta({u"EFaixaNCMError: ", RangeMessage(u"0001", u"2147483647", 2147483647)}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.ncm));
    Leitor leitor;
    leitor.Adicionar(u"01.001.00", c.ncm, u"Desc");
    const Resultado r = RodarRapido(leitor);
    ASSERT_TRUE(r.erro);
    EXPECT_EQ(*r.erro, c.erro);
    // Stops before the element access below and shows that the failed entry was neither removed
    // nor joined by partial results.
    ASSERT_EQ(r.itens.size(), 1u);
    EXPECT_EQ(r.itens[0].ncm, c.cut);
  }
}

TEST(NcmExpansion, ExpansionBeyondItsMemoryBoundFailsAndKeepsTheList) {
  // Each code copies the description: 100 000 codes of a 4 000-character description, or
  // 100 000 space-separated pieces of it, would take gigabytes.
  const Text descricao(4000, u'x');
  Text lista = u"1";
  for (int i = 0; i < 100000; ++i)
    lista += u" 1";
  for (const Text& ncm : {Text(u"Capítulos 1 a 100000"), lista}) {
    SCOPED_TRACE(U8(ncm.substr(0, 20)));
    Leitor leitor;
    leitor.Adicionar(u"01.001.00", u"9999", u"a");
    leitor.Adicionar(u"01.002.00", ncm, descricao);
    const Resultado r = RodarRapido(leitor);
    ASSERT_TRUE(r.erro);
    EXPECT_EQ(*r.erro,
              "EFaixaNCMError: A expansão dos NCM do CEST 01.002.00 passa de 512 MiB de itens, o "
              "limite de uma página");
    ASSERT_EQ(r.itens.size(), 2u);
    EXPECT_EQ(r.itens[0].ncm, u"9999");
    EXPECT_EQ(r.itens[1].cest, u"01.002.00");
  }
}

// The failure names the entry it happened on, with its NCM as the page wrote it, among
// entries that expand well before and after it.
TEST(NcmExpansion, TheErrorCarriesTheEntryItFailedOn) {
  const Text descricao(4000, u'x');
  Text lista = u"1";
  for (int i = 0; i < 100000; ++i)
    lista += u" 1";
  struct Case {
    Text ncm;
    Text descricao;
  };
  // The first three cases fail in the chapter pass. The list of ones has no "cap" prefix, goes
  // through that pass unchanged and fails in the split, after the first entry's group has already
  // moved to the end of the list.
  const std::vector<Case> cases = {
      {u"Capítulo 84 (parte)", u"d"},        // no number to read
      {u"Capítulos 0 a 100000", u"d"},       // a range too wide
      {u"Capítulos 1 a 100000", descricao},  // past the memory bound, chapter step
      {lista, descricao},                    // past the memory bound, space step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.ncm.substr(0, 24)));
    Leitor leitor;
    leitor.Adicionar(u"01.001.00", u"Capítulos 28 a 29", u"a");
    leitor.Adicionar(u"21.001.00", c.ncm, c.descricao);
    leitor.Adicionar(u"22.001.00", u"10 20", u"b");
    try {
      // Called directly and not through Rodar, which would keep only the message and lose the
      // entry attached to the exception.
      TratarCapitulos(leitor.Itens());
      SepararPorEspaco(leitor.Itens());
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      ASSERT_TRUE(e.Entrada());
      EXPECT_EQ(U8(e.Entrada()->CEST), "21.001.00");
      // The entry holds the original NCM even where the item in the list was already cut. A plain
      // == inside EXPECT_TRUE keeps a failure from printing a text of some 200 000 characters.
      EXPECT_TRUE(e.Entrada()->NCM == c.ncm) << U8(e.Entrada()->NCM.substr(0, 24));
    }
  }
}

TEST(NcmExpansion, RangeOfExactlyTheLimitExpands) {
  Leitor leitor;
  // Both ends count, so 1 to 100000 is exactly the limit and must pass; the short description
  // keeps the result far below the memory bound.
  leitor.Adicionar(u"01.001.00", u"Capítulos 1 a 100000", u"Desc");
  const Resultado r = RodarRapido(leitor);
  ASSERT_FALSE(r.erro) << *r.erro;
  ASSERT_EQ(r.itens.size(), static_cast<size_t>(kMaxCodigosPorFaixa));
  EXPECT_EQ(r.itens.front().ncm, u"1");
  EXPECT_EQ(r.itens.back().ncm, u"100000");
}

// --- Order and storage --------------------------------------------------------------------

TEST(NcmExpansion, GroupsGoToTheEndInReverseOrderAndPiecesBehindTheirItem) {
  Leitor leitor;
  leitor.Adicionar(u"A", u"1111", u"a");
  leitor.Adicionar(u"B", u"Capítulos 28 a 29", u"b");
  leitor.Adicionar(u"D", u"Capítulo 39", u"d");
  leitor.Adicionar(u"E", u"Capítulos 5 e 6 e 7", u"e");
  leitor.Adicionar(u"F", u"10 20 30", u"f");
  leitor.Adicionar(u"G", u"Capítulos 26 e 28 a 30 e 32", u"g");
  // Six appends double the storage to 8, the starting point for the growth checked at the end.
  ASSERT_EQ(leitor.Itens().Capacity(), 8);

  const Resultado r = RodarRapido(leitor);
  ASSERT_FALSE(r.erro) << *r.erro;
  // The chapter pass runs from the last entry to the first: G's group is appended, then E's, then
  // B's, and each source is removed. D yields one code and stays in place. In the split, F's and
  // G's extra pieces go directly behind their own item. G's text "26  32" has two spaces, which
  // explains the empty NCM after 32.
  const std::vector<Item> want = {
      {u"A", u"1111", u"a"}, {u"D", u"39", u"d"}, {u"F", u"10", u"f"}, {u"F", u"30", u"f"},
      {u"F", u"20", u"f"},   {u"G", u"26", u"g"}, {u"G", u"32", u"g"}, {u"G", u"", u"g"},
      {u"G", u"28", u"g"},   {u"G", u"29", u"g"}, {u"G", u"30", u"g"}, {u"E", u"5", u"e"},
      {u"E", u"6", u"e"},    {u"E", u"7", u"e"},  {u"B", u"28", u"b"}, {u"B", u"29", u"b"},
  };
  EXPECT_EQ(r.itens, want) << Mostrar(r.itens);
  // The count peaks at 13 during the chapter pass and reaches 16 in the split pass.
  EXPECT_EQ(r.capacidade, 16);
}

TEST(NcmExpansion, StorageFollowsTheCountThePassesWentThrough) {
  struct Case {
    std::vector<Text> ncms;
    int32_t capacidade;
  };
  // Capacity follows the highest count on the way and not the final one. The first case ends with
  // 4 items, which 4 slots would hold, but its source is still in the list when the fourth code is
  // appended, so 5 slots are needed and the storage doubles to 8.
  const std::vector<Case> cases = {
      // 1 item, 4 appended before its removal: the count reaches 5.
      {{u"Capítulos 28 a 31"}, 8},
      // Removals make room for the next group: 2 -> 4 -> 3 -> 5 -> 4, never above 5.
      {{u"Capítulos 1 e 2", u"Capítulos 3 e 4"}, 8},
      {{u"Capítulos 1 e 2 e 3", u"x"}, 8},
      {{u"Capítulos 1 e 2", u"x", u"y", u"z"}, 8},
      // Five one-code groups: the count only ever reaches 6.
      {{u"Capítulo 5 a 5", u"Capítulo 5 a 5", u"Capítulo 5 a 5", u"Capítulo 5 a 5",
        u"Capítulo 5 a 5"},
       8},
      // An entry that yields nothing still never shrinks the storage.
      {{u"Capítulos 31 a 28", u"x", u"y"}, 4},
      {{u"1 2 3 4 5"}, 8},
      {{}, 0},
  };
  for (const Case& c : cases) {
    Leitor leitor;
    for (const Text& ncm : c.ncms)
      leitor.Adicionar(u"C", ncm, u"D");
    // Built before the passes run, so a failure shows the input list and not the result.
    SCOPED_TRACE(Mostrar(Conteudo(leitor.Itens())));
    const Resultado r = RodarRapido(leitor);
    EXPECT_EQ(r.capacidade, c.capacidade);
  }
}

TEST(NcmExpansion, FailureStopsBeforeTheSplitAndKeepsEarlierGroups) {
  Leitor leitor;
  leitor.Adicionar(u"A", u"1111", u"a");
  leitor.Adicionar(u"B", u"Capítulos 28 a 29", u"b");
  leitor.Adicionar(u"C", u"Capítulo 84 (parte)", u"c");
  leitor.Adicionar(u"D", u"Capítulo 39", u"d");
  leitor.Adicionar(u"E", u"Capítulos 5 e 6 e 7", u"e");
  leitor.Adicionar(u"F", u"10 20", u"f");

  // Working backwards, the pass leaves F alone, appends E's three codes and removes E, rewrites D
  // in place and then fails on C. A and B come earlier in the list and are never reached.
  const Resultado r = RodarRapido(leitor);
  ASSERT_TRUE(r.erro);
  EXPECT_EQ(*r.erro, "EConvertError: '' is not a valid integer value");
  const std::vector<Item> want = {
      {u"A", u"1111", u"a"},    {u"B", u"Capítulos 28 a 29", u"b"},  // not visited yet
      {u"C", u"84 (t|)", u"c"},                                      // cut, then the parse failed
      {u"D", u"39", u"d"},      {u"F", u"10 20", u"f"},              // not split
      {u"E", u"5", u"e"},       {u"E", u"6", u"e"},
      {u"E", u"7", u"e"},
  };
  EXPECT_EQ(r.itens, want) << Mostrar(r.itens);
  EXPECT_EQ(r.capacidade, 16);  // 6 items, then 9 with the first group
}

// --- The steps on their own ---------------------------------------------------------------

TEST(NcmExpansion, ExpandirFaixaCutsTheFirstRangeAndAppendsItsValues) {
  struct Case {
    Text ncm, want;
  };
  // The texts already use "+" for a range and "|" between entries. The cut runs outwards from the
  // first "+" over digits and blanks and takes the stopping character on each side with it: "26 |
  // 28 + 30 | 32" loses "| 28 + 30 |", keeps "26  32" and gains "|28|29|30". With nothing left, as
  // in "9+9", no leading "|" is written. A descending range such as 3+1 is cut and adds no values.
  const std::vector<Case> cases = {
      {u"84| 85 | 87 + 89", u"84| 85 |87|88|89"},
      {u"28 + 31", u"28|29|30|31"},
      {u"26 | 28 + 30 | 32", u"26  32|28|29|30"},
      {u"1+3+5", u"5|1|2|3"},
      {u"9+9", u"9"},
      {u"ab x 3+1 y cd", u"ab  cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.ncm));
    Leitor leitor;
    TRolvane item;
    item.SetNCM(c.ncm);
    ExpandirFaixa(item);
    EXPECT_EQ(item.NCM(), c.want);
  }
}

TEST(NcmExpansion, DesmembrarNCMAppendsThePartsAndKeepsTheSource) {
  Leitor leitor;
  leitor.Adicionar(u"X", u"1", u"x");
  leitor.Adicionar(u"C", u"84| 85 | 87 + 89", u"d");
  // The source item belongs to the same list that receives the parts. Growing from 2 slots to 8
  // moves only the pointers, so the reference passed in stays valid throughout.
  DesmembrarNCM(leitor.Itens(), leitor.Itens()[1]);
  // The source stays in place with its range already written out, and removing it is left to the
  // caller. Parts are trimmed, so " 85 " becomes "85".
  const std::vector<Item> want = {
      {u"X", u"1", u"x"},  {u"C", u"84| 85 |87|88|89", u"d"},
      {u"C", u"84", u"d"}, {u"C", u"85", u"d"},
      {u"C", u"87", u"d"}, {u"C", u"88", u"d"},
      {u"C", u"89", u"d"},
  };
  EXPECT_EQ(Conteudo(leitor.Itens()), want) << Mostrar(Conteudo(leitor.Itens()));
  EXPECT_EQ(leitor.Itens().Capacity(), 8);
}

// Positions beyond 32767 are scanned and cut like any other.
TEST(NcmExpansion, LongTextsAreExpandedInFull) {
  // The 12 000 repeats of three characters put the range beyond position 36 000.
  Text ncm = u"Capítulos ";
  for (int i = 0; i < 12000; ++i)
    ncm += u"1, ";
  ncm += u"5 a 7, 8";
  Leitor rapido, plain;
  rapido.Adicionar(u"C", ncm, u"D");
  plain.Adicionar(u"C", ncm, u"D");
  const Resultado r = RodarRapido(rapido);
  ASSERT_FALSE(r.erro) << *r.erro;
  EXPECT_EQ(r, RodarReferencia(plain));
  // 12 000 ones, the 8 and the range's three codes. Cutting "| 5 + 7|" joins the last one and the
  // 8 into "1 8", which the split then parts, so the 8 stands at index 12000, ahead of 5, 6 and 7.
  ASSERT_EQ(r.itens.size(), 12004u);
  EXPECT_EQ(r.itens[11999].ncm, u"1");
  EXPECT_EQ(r.itens[12000].ncm, u"8");
  EXPECT_EQ(r.itens[12001].ncm, u"5");
  EXPECT_EQ(r.itens[12003].ncm, u"7");
}

// --- The one-sweep passes against the edit-at-a-time steps --------------------------------

Text RandomNcm(std::mt19937& rng) {
  static const std::vector<Text> prefixes = {u"Capítulos ", u"Capítulo ", u"CAPÍTULOS ", u"cap. ",
                                             u"Cáp ",       u"capitulos", u"CAP"};
  static const std::vector<Text> tokens = {
      u"28",  u"01",         u"3",   u"87",      u"31",      u"120",        u" a ", u" A ",
      u" e ", u", ",         u" – ", u"exceto ", u"(parte)", u"8544.42.00", u" ",   u"  ",
      u"|",   u"+",          u"\t",  u"x",       u"ª",       u"9 ",         u" 5",  u"e",
      u"a",   u"2147483648", u"",    u"\u00A0",  u"0 a ",    u"150000"};
  // One source of 0 to 99 serves for percentages and, reduced by a remainder, for picking from the
  // lists.
  std::uniform_int_distribution<int> coin(0, 99);
  Text ncm;
  // About two thirds of the texts start with a chapter prefix or a near miss such as "Cáp "; the
  // others go to the split untouched by the chapter pass.
  if (coin(rng) < 65)
    ncm = prefixes[static_cast<size_t>(coin(rng)) % prefixes.size()];
  const int n = coin(rng) % 9;
  for (int i = 0; i < n; ++i) {
    size_t t = static_cast<size_t>(coin(rng)) % tokens.size();
    // Out-of-range ends are rare, so that most lists get through both passes.
    if ((tokens[t] == u"2147483648" || tokens[t] == u"150000") && coin(rng) < 80)
      t = 0;
    ncm += tokens[t];
  }
  return ncm;
}

TEST(NcmExpansion, OneSweepMatchesTheEditAtATimeSteps) {
  // The fixed seed repeats the same rounds on each run with one standard library; another
  // library's distribution may turn the same engine output into other texts.
  std::mt19937 rng(20240605);
  int failures = 0, successes = 0;
  for (int round = 0; round < 3000; ++round) {
    const int n = static_cast<int>(rng() % 25);
    Leitor rapido, plain;
    for (int i = 0; i < n; ++i) {
      // Drawn once and given to both lists, because a second call would advance the generator and
      // produce a different text.
      const Text ncm = RandomNcm(rng);
      const Text cest = Junta({u"C", Digits(i)});
      rapido.Adicionar(cest, ncm, Junta({u"D", Digits(i)}));
      plain.Adicionar(cest, ncm, Junta({u"D", Digits(i)}));
    }
    // Start from other storages than the power of two the appends leave.
    if (rng() % 3 == 0) {
      const int32_t extra = static_cast<int32_t>(rng() % 7);
      // Only a value above the present capacity has an effect, since PutAll never shrinks. Five
      // items already hold 8 slots, so an extra of 6 gives 11 while an extra of 2 leaves 8.
      const int32_t capacidade = n + extra;
      // TakeAll is evaluated before PutAll starts, so the items leave the list and return to it in
      // the same order, with only the storage changed.
      rapido.Itens().PutAll(rapido.Itens().TakeAll(), capacidade);
      plain.Itens().PutAll(plain.Itens().TakeAll(), capacidade);
    }
    SCOPED_TRACE(Rodada(round, plain.Itens()));
    const Resultado want = RodarReferencia(plain);
    const Resultado got = RodarRapido(rapido);
    (want.erro ? failures : successes)++;
    // The error is compared first, since runs that end differently will usually differ in capacity
    // and items too, and the outcome is the most telling part.
    ASSERT_EQ(got.erro, want.erro);
    ASSERT_EQ(got.capacidade, want.capacidade);
    ASSERT_EQ(got.itens, want.itens) << "got " << Mostrar(got.itens);
  }
  // The generator must exercise both outcomes for the comparison to mean anything.
  EXPECT_GT(failures, 100);
  EXPECT_GT(successes, 100);
}

// Running the passes apart exposes the state between them, which the combined run could hide.
TEST(NcmExpansion, EachPassAloneMatchesItsEditAtATimeSteps) {
  std::mt19937 rng(7);
  for (int round = 0; round < 1000; ++round) {
    const int n = static_cast<int>(rng() % 30);
    Leitor rapido, plain;
    for (int i = 0; i < n; ++i) {
      const Text ncm = RandomNcm(rng);
      rapido.Adicionar(Junta({u"C", Digits(i)}), ncm, u"D");
      plain.Adicionar(Junta({u"C", Digits(i)}), ncm, u"D");
    }
    SCOPED_TRACE(Rodada(round, plain.Itens()));
    // Even rounds hand the split raw chapter texts, ranges and prefixes included, which it does
    // not meet in that form when the chapter pass has gone first.
    if (round % 2 == 0) {
      const Resultado want =
          Rodar(plain.Itens(), [&] { reference::SepararPorEspaco(plain.Itens()); });
      const Resultado got = Rodar(rapido.Itens(), [&] { SepararPorEspaco(rapido.Itens()); });
      ASSERT_EQ(got, want) << "got " << Mostrar(got.itens);
    } else {
      const Resultado want =
          Rodar(plain.Itens(), [&] { reference::TratarCapitulos(plain.Itens()); });
      const Resultado got = Rodar(rapido.Itens(), [&] { TratarCapitulos(rapido.Itens()); });
      ASSERT_EQ(got, want) << "got " << Mostrar(got.itens);
    }
  }
}

// --- Through the reader -------------------------------------------------------------------

Text Pagina(TextView cest, TextView ncm) {
  // The markup helpers work in UTF-8, so both texts are converted on the way in and the finished
  // page is converted back for the reader.
  return Utf8ToText(testing::Table(testing::Row(U8(cest), U8(ncm), "Desc")));
}

TEST(NcmExpansion, LerTextoExpandsTheChapterRowsBeforeTheSort) {
  TLeituraCEST leitor;
  leitor.LerTexto(Pagina(u"01.001.00", u"Capítulos 28 a 31"));
  // Four items of one CEST code, in the order the sort leaves four equal keys.
  const std::vector<Item> want = {{u"01.001.00", u"30", u"Desc"},
                                  {u"01.001.00", u"31", u"Desc"},
                                  {u"01.001.00", u"28", u"Desc"},
                                  {u"01.001.00", u"29", u"Desc"}};
  EXPECT_EQ(Conteudo(leitor.Itens()), want) << Mostrar(Conteudo(leitor.Itens()));
}

TEST(NcmExpansion, LerTextoFailsWithTheConversionErrorAndKeepsTheCutItem) {
  TLeituraCEST leitor;
  try {
    // The conversion error must leave LerTexto with its own type, not wrapped in another, for the
    // handler below to match.
    leitor.LerTexto(Pagina(u"01.001.00", u"Capítulo 84 (parte)"));
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'' is not a valid integer value");
  }
  // The item read from the page survives the failure, but with the text that remained after the
  // range was cut and not with the page's "Capítulo 84 (parte)".
  const std::vector<Item> want = {{u"01.001.00", u"84 (t|)", u"Desc"}};
  EXPECT_EQ(Conteudo(leitor.Itens()), want) << Mostrar(Conteudo(leitor.Itens()));
}

}  // namespace
}  // namespace rolvane
