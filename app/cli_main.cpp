#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/console_width.h"
#include "platform/environment.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  rolvane::platform::UseBinaryStandardStreams();
  rolvane::platform::WriteConsolesInUnicode(std::cout, std::cerr);
  const std::vector<std::string> args = rolvane::platform::ProgramArguments(argc, argv);
  rolvane::CliEnvironment environment;
  environment.input = &std::cin;
  environment.errorIsTerminal = rolvane::platform::StandardErrorIsTerminal();
  environment.odbc = rolvane::platform::EnvironmentVariable("ROLVANE_ODBC");
  environment.outputColumns = rolvane::platform::StandardOutputColumns();
  return rolvane::RunCli(args, std::cout, std::cerr, environment);
}
