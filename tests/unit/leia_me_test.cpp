// The LEIA-ME.txt of the Windows zip as Notepad and a new user meet it: UTF-8 with a byte
// order mark, lines that fit an 80-column console and Notepad, and what a nightly job needs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/encoding.h"
#include "core/page_text.h"

namespace {

std::string LeiaMe() {
  std::ifstream in(ROLVANE_LEIA_ME, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(LeiaMe, ReadsRightInNotepad) {
  const std::string text = LeiaMe();
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(rolvane::StartsWithUtf8ByteOrderMark(text));
  EXPECT_EQ(rolvane::PrimeiroByteInvalidoUtf8(text), std::nullopt);
  EXPECT_EQ(text.find('\t'), std::string::npos);
  std::istringstream lines(text.substr(3));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    EXPECT_LE(rolvane::Utf8ToText(line).size(), 79u) << "line " << number << ": " << line;
  }
}

TEST(LeiaMe, TellsWhatANewUserNeeds) {
  const std::string text = LeiaMe();
  for (const char* part :
       {"rolvane-cli.exe --help", ".\\rolvane-cli.exe", "--sqlite", "--format xlsx", "--planilha",
        "--vigente", "Códigos de saída", "  0  sucesso", "  1  ", "  2  uso incorreto",
        "chcp 65001 > nul", "UTF-8 sem BOM", "Agendador de Tarefas", "schtasks /Create",
        "SmartScreen", "Executar assim mesmo", "Get-FileHash", "certutil -hashfile",
        "Rolvane-windows-x64.zip.sha256", "Bloco de Notas", "%USERPROFILE%\\Downloads",
        // Where the installer put the programs, and how to call them without the PATH.
        "C:\\Program Files\\Rolvane\n", "%LOCALAPPDATA%\\Programs\\Rolvane\n", "vem\ndesmarcada",
        "\"C:\\Program Files\\Rolvane\\rolvane-cli.exe\" --version",
        "& \"C:\\Program Files\\Rolvane\\rolvane-cli.exe\" --version",
        "cd /d \"%USERPROFILE%\\Documents\"",
        // Ctrl+A selects nothing while "Consultar" keeps the focus.
        "Clique\n   dentro dele"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

// The nightly .bat runs under a service account, which sees neither the installing user's
// PATH nor a folder that is missing: the program by its full path, and a failed cd ends it.
TEST(LeiaMe, NightlyBatchNamesTheProgramByItsPath) {
  const std::string text = LeiaMe();
  const size_t begin = text.find("@echo off");
  const size_t end = text.find("rem a tabela mudou", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string batch = text.substr(begin, end - begin);
  EXPECT_NE(batch.find("cd /d \"C:\\ERP\\Importação\" || exit /b 1"), std::string::npos) << batch;
  std::istringstream lines(batch);
  int calls = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("rolvane-cli.exe") == std::string::npos)
      continue;
    ++calls;
    EXPECT_NE(line.find("\"C:\\Program Files\\Rolvane\\rolvane-cli.exe\""), std::string::npos)
        << line;
  }
  EXPECT_EQ(calls, 1) << batch;
}

}  // namespace
