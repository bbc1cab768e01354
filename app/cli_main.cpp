#include <iostream>
#include <memory>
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
  // What the query read is left to the system at exit: never destroyed, and still reachable
  // from here, so that a leak check does not count it.
  static auto* const guardadas = new std::vector<std::shared_ptr<const void>>();
  environment.guardarAteOFim = [](std::shared_ptr<const void> lida) {
    guardadas->push_back(std::move(lida));
  };
  return rolvane::RunCli(args, std::cout, std::cerr, environment);
}
