// Programs run by the tests as separate processes: one run to its end with its output
// captured, or one left running in the background (a server) until the test ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rolvane::testing {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs argv[0] (searched on PATH when it has no slash) with stdin from the given bytes and
// stdout/stderr captured through files in scratchDir; killed after a minute, so a hang fails
// the test.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& scratchDir,
                         const std::string& stdinBytes = "");

// Starts argv[0] with stdin from /dev/null and stdout/stderr appended to logPath; stops it by
// its pid (SIGTERM, SIGKILL if it lingers) when this goes, or when the test process dies.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::vector<std::string>& argv, const std::string& logPath);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // False once the program has ended; status then holds how.
  bool Running(int* status = nullptr);

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace rolvane::testing
