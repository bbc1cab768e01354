// rolvane-cli's routine run in-process, as the tests of its options and outputs call it.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"

namespace rolvane::testing {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the command line on `args` with `environment`, its standard input holding
// `stdinBytes` unless the environment gives one.
inline CliResult RunCliInProcess(const std::vector<std::string>& args,
                                 CliEnvironment environment = {},
                                 const std::string& stdinBytes = "") {
  std::istringstream in(stdinBytes);
  if (environment.input == nullptr)
    environment.input = &in;
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunCli(args, out, err, environment);
  return {status, std::move(out).str(), std::move(err).str()};
}

}  // namespace rolvane::testing
