// --help in a console: long lines wrapped at blanks to the console's width, continued
// lines under the text they continue.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/help_wrap.h"

namespace {

using rolvane::cli::WrapHelp;

int Columns(const std::string& line) {
  return static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

std::string Help(int columns) {
  std::ostringstream out;
  std::ostringstream err;
  rolvane::CliEnvironment environment;
  environment.outputColumns = columns;
  EXPECT_EQ(rolvane::RunCli({"--help"}, out, err, environment), 0) << err.str();
  return out.str();
}

TEST(HelpWrap, WrapsAtBlanksUnderTheTextItContinues) {
  struct Case {
    const char* name;
    std::string text;
    int columns;
    std::string want;
  };
  const Case cases[] = {
      {"short lines stay", "Uso: rolvane-cli [OPÇÕES]\n\nOpções:\n", 30,
       "Uso: rolvane-cli [OPÇÕES]\n\nOpções:\n"},
      {"a paragraph", "um dois três quatro cinco seis sete oito nove dez onze doze", 25,
       "um dois três quatro\ncinco seis sete oito\nnove dez onze doze"},
      // 24 characters and 24 columns: the last column stays free.
      {"a line one short of the width stays", "aaaa bbbb cccc dddd eee", 24,
       "aaaa bbbb cccc dddd eee"},
      {"a line the width long breaks", "aaaa bbbb cccc dddd eeee", 24, "aaaa bbbb cccc dddd\neeee"},
      {"accents count as one column", "ação ação ação ação ação", 25, "ação ação ação ação ação"},
      {"an option's description",
       "  --output ARQUIVO    Grava o resultado em ARQUIVO em vez da saída padrão\n", 50,
       "  --output ARQUIVO    Grava o resultado em\n"
       "                      ARQUIVO em vez da saída\n"
       "                      padrão\n"},
      {"an item after its number",
       "  1  a consulta falhou (download, página, poucas entradas, arquivo, banco);", 40,
       "  1  a consulta falhou (download,\n"
       "     página, poucas entradas, arquivo,\n"
       "     banco);"},
      {"a word longer than the width stays whole",
       "baixa https://www.confaz.fazenda.gov.br/legislacao/convenios/2015/cv146_15 hoje", 40,
       "baixa\nhttps://www.confaz.fazenda.gov.br/legislacao/convenios/2015/cv146_15\nhoje"},
      {"too narrow for the indentation: from the left edge",
       "  --min-entries N     Falha com menos de N entradas", 30,
       "  --min-entries N     Falha\ncom menos de N entradas"},
      // A name that fills its column, and a description broken by hand: one paragraph
      // under the descriptions' column.
      {"a description broken by hand, after a long name",
       "  --url URL           Baixa e lê a página deste endereço\n"
       "  --sem-mudanca-sai-3 Se nada mudou desde a tabela, não grava\n"
       "                      nada e sai com 3\n"
       "  --sql-dialect DIALETO\n"
       "                      standard (padrão), mysql ou sqlserver\n",
       60,
       "  --url URL           Baixa e lê a página deste endereço\n"
       "  --sem-mudanca-sai-3 Se nada mudou desde a tabela, não\n"
       "                      grava nada e sai com 3\n"
       "  --sql-dialect DIALETO\n"
       "                      standard (padrão), mysql ou sqlserver\n"},
      {"the same, narrower",
       "  --url URL           Baixa e lê a página\n"
       "  --sem-mudanca-sai-3 Se nada mudou desde a tabela, não grava\n"
       "                      nada e sai com 3\n",
       46,
       "  --url URL           Baixa e lê a página\n"
       "  --sem-mudanca-sai-3 Se nada mudou desde a\n"
       "                      tabela, não grava nada\n"
       "                      e sai com 3\n"},
      {"0 columns: a file or a pipe, as it is", std::string(90, 'a') + " b c", 0,
       std::string(90, 'a') + " b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapHelp(c.text, c.columns), c.want);
  }
}

// The program's own help, at the widths of real consoles: every line fits and no word is
// cut or lost.
TEST(HelpWrap, TheHelpFitsTheConsole) {
  const std::vector<std::string> words = Words(Help(0));
  ASSERT_GT(words.size(), 100u);
  for (const int columns : {120, 80, 60, 40}) {
    SCOPED_TRACE(columns);
    const std::string help = Help(columns);
    EXPECT_EQ(Words(help), words);
    const int limit = columns - 1;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      // The default address is one word longer than 40 columns.
      if (line.find("https://") == std::string::npos)
        EXPECT_LE(Columns(line), limit) << line;
    }
  }
}

}  // namespace
