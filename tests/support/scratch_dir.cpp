/*
 * Gives each test a fresh directory under the test framework's temporary path and deletes it
 * afterwards. SetUp fills dir_, on which the file helpers build their paths, so they work only
 * once it has succeeded.
 */
#include "tests/support/scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace rolvane::testing {

void ScratchDirTest::SetUp() {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    const std::string candidate = ::testing::TempDir() + "rolvane-" + std::to_string(random());
    std::error_code error;
    // Returns false for a name already taken as well as for an error, so an existing directory is
    // never adopted; the next attempt draws a new number.
    if (std::filesystem::create_directory(candidate, error))
      dir_ = candidate;
  }
  ASSERT_FALSE(dir_.empty());
}

// Also runs after a failed SetUp, when dir_ is empty and nothing is removed. Errors are dropped,
// so a leftover file does not fail the test.
void ScratchDirTest::TearDown() {
  std::error_code error;
  std::filesystem::remove_all(dir_, error);
}

void ScratchDirTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream f(Path(name), std::ios::binary);
  f << bytes;
}

std::string ScratchDirTest::ReadFile(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream f(Path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> ScratchDirTest::Names() const {
  std::vector<std::string> names;
  std::error_code error;
  // If the directory cannot be opened, the loop does not run and the list is empty. The order of
  // names is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
    // UTF-8 on every system (string() would give Windows' ANSI code page).
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

}  // namespace rolvane::testing
