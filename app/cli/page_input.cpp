#include "page_input.h"

#include <istream>
#include <string>

#include "cli_error.h"
#include "file_read.h"
#include "page_text.h"

namespace rolvane::cli {
namespace {

// The bytes of a saved page: a file, or standard input for "-".
platform::ByteBuffer LerBytes(const std::string& path, std::istream* input) {
  if (path != "-")
    return platform::ReadWholeFile(path, kMaxEntrada);
  if (input == nullptr)
    throw CliError(std::string(kPrograma) + ": sem entrada padrão");
  constexpr size_t kBloco = size_t{1} << 16;
  platform::ByteBuffer bytes;
  while (*input) {
    bytes.Reserve(kBloco);
    input->read(bytes.End(), static_cast<std::streamsize>(kBloco));
    bytes.Added(static_cast<size_t>(input->gcount()));
    if (bytes.Size() > kMaxEntrada)
      throw CliError(std::string(kPrograma) + ": a entrada padrão passa de " +
                     std::to_string(kMaxEntrada >> 20) + " MiB");
  }
  if (input->bad())
    throw CliError(std::string(kPrograma) + ": não foi possível ler a entrada padrão");
  return bytes;
}

}  // namespace

// A saved page's text, taken as the download takes a UTF-8 body.
TPagina LerPagina(const std::string& path, std::istream* input) {
  TPagina pagina;
  // The bytes go as soon as they are converted, before the items take their place.
  pagina.texto = PageText(LerBytes(path, input).View(), true);
  pagina.fim = pagina.texto.size();
  return pagina;
}

}  // namespace rolvane::cli
