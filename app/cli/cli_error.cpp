/*
 * Formats a failed file operation as one message: program name, action, quoted path and the
 * system's reason for `error`.
 */
#include "cli_error.h"

#include <cstring>

namespace rolvane::cli {

std::string SystemError(std::string_view what, const std::string& path, int error) {
  std::string message(kPrograma);
  message += ": ";
  message += what;
  message += " '";
  message += path;
  message += "': ";
  message += std::strerror(error);
  return message;
}

}  // namespace rolvane::cli
