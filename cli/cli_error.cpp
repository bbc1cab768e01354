#include "cli/cli_error.h"

#include "cli/page_input.h"

namespace rolvane::cli {

std::string MensagemDeArquivo(const platform::FileError& error) {
  std::string message(kPrograma);
  message += ": ";
  if (error.Step() == platform::FileStep::kTooLarge) {
    message += "'" + error.Path() + "' passa de " + std::to_string(kMaxEntrada >> 20) + " MiB";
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
  message += " '" + error.Path() + "': " + error.what();
  return message;
}

std::string AvisoDeDono(const std::string& path, const platform::OwnershipNotKept& notKept) {
  std::string what;
  for (const auto& [lost, words] :
       {std::pair{notKept.owner, "o dono"}, std::pair{notKept.group, "o grupo"},
        std::pair{notKept.permissions, "as permissões"}}) {
    if (!lost)
      continue;
    if (!what.empty())
      what += " e ";
    what += words;
  }
  return std::string(kPrograma) + ": aviso: '" + path + "' foi substituído, mas sem " + what +
         " que tinha: " + notKept.reason + "\n";
}

}  // namespace rolvane::cli
