#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "terminal.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  rolvane::CliEnvironment environment;
  environment.input = &std::cin;
  environment.errorIsTerminal = rolvane::platform::StandardErrorIsTerminal();
  return rolvane::RunCli(args, std::cout, std::cerr, environment);
}
