// A scratch directory per test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rolvane::testing {

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  // The names in the directory, "." and ".." left out.
  std::vector<std::string> Names() const;

  std::string dir_;
};

}  // namespace rolvane::testing
