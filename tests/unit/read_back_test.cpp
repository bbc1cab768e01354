// The comparison of the rows a database load sent with the rows it read back: the same rows
// in any order are the same; otherwise the first entry sent that did not come back as sent is
// named, with what the database made of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "output/read_back.h"

namespace rolvane {
namespace {

using output::TLinhasUtf8;

using Linhas = std::vector<std::vector<std::string>>;

// Flattens the rows into the form DiferencaNaReleitura takes. Campo gets one field at a time and
// nothing marks the end of a row, so rows are told apart only by the count of three given to the
// constructor: each row listed in a case must have exactly three fields.
TLinhasUtf8 Lidas(const Linhas& linhas) {
  TLinhasUtf8 out(3);
  for (const auto& linha : linhas) {
    for (const std::string& campo : linha)
      out.Campo(campo);
  }
  return out;
}

TEST(ReadBack, TellsTheFirstEntryThatDidNotComeBackAsSent) {
  // Long enough on both sides of the accents that a message must cut the text at both ends.
  const std::string longa(100, 'a');
  const Linhas enviadas = {{"01.001.00", "0311.19", "Tubos d'água"},
                           {"01.002.00", "0628", "ação"},
                           {"01.003.00", "39", longa + "ção" + longa}};
  struct Case {
    const char* name;
    Linhas lidas;
    // No value means that no difference was found.
    std::optional<std::string> want;
  };
  // The long-text excerpts are 60 bytes each: 20 before the accents, then 5 + 35 as sent and 9 +
  // 31 as read, because double encoding turns the 4 bytes of ç and ã into 8. In "a row twice" the
  // counts agree, 3 and 3, so only the pairing of rows can tell: one copy of 01.001.00 answers the
  // row sent, and the other is left facing 01.002.00.
  const std::vector<Case> cases = {
      {"the same rows", enviadas, std::nullopt},
      {"in another order", {enviadas[2], enviadas[0], enviadas[1]}, std::nullopt},
      {"a lost zero",
       {enviadas[0], {"01.002.00", "628", "ação"}, enviadas[2]},
       "CEST 01.002.00, NCM 0628: NCM 0628 foi gravado como 628: a coluna NCM é bigint"},
      {"double-encoded accents, in a long text",
       {enviadas[0], enviadas[1], {"01.003.00", "39", longa + "Ã§Ã£o" + longa}},
       "CEST 01.003.00, NCM 39: CONTEUDO …" + std::string(20, 'a') + "ção" + std::string(35, 'a') +
           "… foi gravado como …" + std::string(20, 'a') + "Ã§Ã£o" + std::string(31, 'a') + "…"},
      {"padding",
       {{"01.001.00   ", "0311.19", "Tubos d'água"}, enviadas[1], enviadas[2]},
       "CEST 01.001.00, NCM 0311.19: CEST 01.001.00 foi gravado como \"01.001.00   \""},
      {"an empty table",
       {},
       "CEST 01.001.00, NCM 0311.19 não voltou da tabela (a tabela tem 0 "
       "linhas, foram enviadas 3)"},
      {"a row too many",
       {enviadas[0], enviadas[1], enviadas[2], {"99.999.99", "1", "x"}},
       "a tabela tem uma linha que não foi enviada, CEST 99.999.99, NCM 1 (a tabela tem 4 "
       "linhas, foram enviadas 3)"},
      {"a row twice",
       {enviadas[0], enviadas[0], enviadas[2]},
       "CEST 01.002.00, NCM 0628: CEST 01.002.00 foi gravado como 01.001.00"},
  };
  TLinhasUtf8 sent(3);
  for (const auto& linha : enviadas) {
    for (const std::string& campo : linha)
      sent.Campo(campo);
  }
  // The second text is the column's type. It ends the message for NCM, where bigint explains the
  // lost zero; with an empty one, as for CEST, the message stops at the value.
  const std::vector<output::TColunaConferida> colunas = {
      {"CEST", ""}, {"NCM", "bigint"}, {"CONTEUDO", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output::DiferencaNaReleitura(sent, Lidas(c.lidas), colunas), c.want);
  }
}

}  // namespace
}  // namespace rolvane
