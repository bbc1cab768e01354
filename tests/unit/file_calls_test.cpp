// The platform's file calls where the systems differ most: names beyond ASCII (UTF-16 on
// Windows), a device as the output, and a target that another program holds open.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_read.h"
#include "platform/replacement_file.h"
#include "tests/support/scratch_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/error_text.h"
#include "platform/utf16_windows.h"
#endif

namespace rolvane::platform {
namespace {

using FileCallsTest = rolvane::testing::ScratchDirTest;

void Replace(const std::string& target, const std::string& bytes) {
  ReplacementFile file(target);
  file.Write(bytes);
  file.Commit();
}

TEST_F(FileCallsTest, NamesBeyondAsciiAreWrittenReplacedAndRead) {
  const std::string name =
      "Relat\xC3\xB3rio \xC3\xA7\xC3\xA3o \xE2\x82\xAC.csv";  // Relatório ção €
  Replace(Path(name), "primeira\n");
  Replace(Path(name), "segunda\n");
  EXPECT_EQ(ReadWholeFile(Path(name), 1024).View(), "segunda\n");
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(FileCallsTest, AMissingFileNamesThePathAsGiven) {
  const std::string path = Path("n\xC3\xA3o existe.html");
  try {
    ReadWholeFile(path, 1024);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Step(), FileStep::kOpen);
    EXPECT_EQ(e.Path(), path);
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

TEST_F(FileCallsTest, TheNullDeviceIsWrittenInPlace) {
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  EXPECT_NO_THROW(Replace(device, "descartado\n"));
}

TEST_F(FileCallsTest, ATargetHeldOpenElsewhere) {
  WriteFile("cest.csv", "antiga\n");
  std::ifstream reader(Path("cest.csv"), std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  {
    ReplacementFile file(Path("cest.csv"));
    file.Write("nova\n");
#ifdef _WIN32
    // Windows does not replace a file that is open without shared deletion (a sheet open in
    // Excel): the run fails and the old table stays.
    EXPECT_THROW(file.Commit(), FileError);
#else
    EXPECT_NO_THROW(file.Commit());
#endif
  }
  reader.close();
#ifdef _WIN32
  EXPECT_EQ(ReadFile("cest.csv"), "antiga\n");
#else
  EXPECT_EQ(ReadFile("cest.csv"), "nova\n");
#endif
  EXPECT_EQ(Names(), std::vector<std::string>{"cest.csv"}) << "a temporary file was left";
}

#ifdef _WIN32
TEST_F(FileCallsTest, AReplacedFileKeepsItsAttributes) {
  WriteFile("cest.csv", "antiga\n");
  const std::wstring wide = WideFromUtf8(Path("cest.csv"));
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ReplacementFile file(Path("cest.csv"));
  file.Write("nova\n");
  file.Commit();
  EXPECT_FALSE(file.NotKept());
  EXPECT_EQ(ReadFile("cest.csv"), "nova\n");
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN));
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Names(), std::vector<std::string>{"cest.csv"}) << "a temporary file was left";
}

// `--output cest.csv`: a name without a folder is replaced as quietly as a full path, with
// its attributes (Wine's ReplaceFileW once failed on it, and the file lost them).
TEST_F(FileCallsTest, ANameWithoutAFolderIsReplacedWithItsAttributes) {
  WriteFile("cest.csv", "antiga\n");
  const std::wstring wide = WideFromUtf8(Path("cest.csv"));
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  std::wstring previous(MAX_PATH, L'\0');
  previous.resize(::GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
  ASSERT_TRUE(::SetCurrentDirectoryW(WideFromUtf8(dir_).c_str()));
  {
    ReplacementFile file("cest.csv");
    file.Write("nova\n");
    file.Commit();
    EXPECT_FALSE(file.NotKept()) << file.NotKept()->reason;
  }
  ::SetCurrentDirectoryW(previous.c_str());
  EXPECT_EQ(ReadFile("cest.csv"), "nova\n");
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN));
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Names(), std::vector<std::string>{"cest.csv"}) << "a temporary file was left";
}

TEST(ErrorTextWindows, AnInvalidFolderNameIsNotCalledAFolder) {
  EXPECT_EQ(ErrorText(ERROR_DIRECTORY), "nome de pasta inválido");
  EXPECT_EQ(ErrorText(kErrorDirectoryNotSupported), "é uma pasta");
}
#endif

}  // namespace
}  // namespace rolvane::platform
