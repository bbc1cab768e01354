// The command line's own failures, beside the query's errors (errors.h): both are caught only
// in RunCli, which turns them into a message and an exit status.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/replacement_file.h"

namespace rolvane::cli {

inline constexpr std::string_view kPrograma = "rolvane-cli";

// A bad command line: the message goes to the error stream with a hint, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the program's own input or output (not of the query): exit status 1. The
// message is complete, program name included.
class CliError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of a failed file operation of the platform layer:
// "rolvane-cli: não foi possível <step> '<path>': <reason>".
std::string MensagemDeArquivo(const platform::FileError& error);

// The warning, with its line break, for an --output file that was replaced without the
// owner or group (permissions on Windows) the old one had.
std::string AvisoDeDono(const std::string& path, const platform::OwnershipNotKept& notKept);

}  // namespace rolvane::cli
