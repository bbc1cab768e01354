// The command line's options, read from the arguments with their checks.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats.h"

namespace rolvane::cli {

struct Opcoes {
  std::optional<std::string> url;
  std::optional<std::string> input;
  std::optional<std::string> output;
  TFormaResultado forma = TFormaResultado::CSV;
};

// --help and --version end the run before any query, with this text on standard output.
struct Encerrar {
  std::string texto;
};

// Parses the arguments (those after the program's name); throws UsageError.
std::variant<Opcoes, Encerrar> LerArgumentos(const std::vector<std::string>& args);

}  // namespace rolvane::cli
