#include "scratch_dir.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace rolvane::testing {

void ScratchDirTest::SetUp() {
  std::string pattern = ::testing::TempDir() + "rolvane-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void ScratchDirTest::TearDown() {
  for (const std::string& name : Names())
    ::unlink(Path(name).c_str());
  ::rmdir(dir_.c_str());
}

void ScratchDirTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream f(Path(name), std::ios::binary);
  f << bytes;
}

std::string ScratchDirTest::ReadFile(const std::string& name) const {
  std::ifstream f(Path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> ScratchDirTest::Names() const {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir_.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

}  // namespace rolvane::testing
