/*
 * Words what the command line says on the error stream about files: the sentence for a failed file
 * operation, chosen by the step that failed, and a callback that prints a writer's warnings after
 * the program's name.
 */
#include "cli/cli_error.h"

#include <ostream>

#include "cli/page_input.h"
#include "core/quoted_name.h"

namespace rolvane::cli {

std::string MensagemDeArquivo(const platform::FileError& error) {
  std::string message;
  if (error.Step() == platform::FileStep::kTooLarge) {
    // The size limit has its own word order and no system reason, so it returns before the switch.
    // The shift by 20 turns bytes into whole MiB.
    message.append(QuotedName(error.Path())).append(" passa de ");
    message.append(std::to_string(kMaxEntrada >> 20)).append(" MiB");
    return message;
  }
  switch (error.Step()) {
    case platform::FileStep::kOpen:
      message += "não foi possível abrir";
      break;
    case platform::FileStep::kRead:
      message += "não foi possível ler";
      break;
    case platform::FileStep::kCreate:
      message += "não foi possível criar o arquivo de";
      break;
    case platform::FileStep::kWrite:
    case platform::FileStep::kTooLarge:
      message += "não foi possível gravar";
      break;
  }
  message.append(" ").append(QuotedName(error.Path())).append(": ").append(error.what());
  return message;
}

output::TAviso AvisosEm(std::ostream& err) {
  // Holds `err` by reference: the stream must outlive the callback.
  return [&err](const std::string& aviso) {
    err << kPrograma << ": " << aviso << "\n" << std::flush;
  };
}

}  // namespace rolvane::cli
