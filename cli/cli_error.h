// The command line's own failures, beside the query's errors (errors.h) and the program's
// input and output failures (EFalhaError): all are caught only in RunCli, which turns them
// into a message and an exit status.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "output/destino.h"
#include "platform/file_error.h"

namespace rolvane::cli {

inline constexpr std::string_view kPrograma = "rolvane-cli";

// A bad command line: the message goes to the error stream with a hint, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of a failed file operation of the platform layer, without the program's name:
// "não foi possível <step> '<path>': <reason>".
std::string MensagemDeArquivo(const platform::FileError& error);

// Writes a writer's warnings on `err`, each on its line after the program's name.
output::TAviso AvisosEm(std::ostream& err);

}  // namespace rolvane::cli
