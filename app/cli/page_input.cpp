#include "page_input.h"

#include <istream>

#include "cli_error.h"
#include "encoding.h"
#include "file_read.h"
#include "scan.h"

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
      throw CliError(std::string(kPrograma) + ": a entrada padrão passa de 256 MiB");
  }
  if (input->bad())
    throw CliError(std::string(kPrograma) + ": não foi possível ler a entrada padrão");
  return bytes;
}

}  // namespace

// A saved page's text, taken as the download takes a UTF-8 body: a leading byte order mark
// dropped, cut at the first U+0000 (line breaks are dropped by the reader).
TPagina LerPagina(const std::string& path, std::istream* input) {
  TPagina pagina;
  // The bytes go as soon as they are converted, before the items take their place.
  pagina.texto = Utf8ToText(LerBytes(path, input).View());
  const Text& texto = pagina.texto;
  if (!texto.empty() && texto.front() == u'\uFEFF')
    pagina.inicio = 1;
  pagina.fim =
      pagina.inicio + FindUnit(texto.data() + pagina.inicio, texto.size() - pagina.inicio, u'\0');
  return pagina;
}

}  // namespace rolvane::cli
