#include "cli/page_input.h"

#include <istream>
#include <string>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/page_text.h"
#include "core/quoted_name.h"

namespace rolvane::cli {
namespace {

// The bytes of a saved page: a file, or standard input for "-".
platform::ByteBuffer LerBytes(const std::string& path, std::istream* input) {
  if (path != "-")
    return platform::ReadWholeFile(path, kMaxEntrada);
  if (input == nullptr)
    throw EFalhaError("sem entrada padrão");
  constexpr size_t kBloco = size_t{1} << 16;
  platform::ByteBuffer bytes;
  while (*input) {
    bytes.Reserve(kBloco);
    input->read(bytes.End(), static_cast<std::streamsize>(kBloco));
    bytes.Added(static_cast<size_t>(input->gcount()));
    if (bytes.Size() > kMaxEntrada)
      throw EFalhaError("a entrada padrão passa de " + std::to_string(kMaxEntrada >> 20) + " MiB");
  }
  if (input->bad())
    throw EFalhaError("não foi possível ler a entrada padrão");
  return bytes;
}

}  // namespace

// A saved page's bytes, taken as the download takes a body, in the page's own charset.
TBytesDaPagina LerBytesDaPagina(const std::string& path, std::istream* input,
                                std::optional<TCharset> forcado, unsigned linhasDeExecucao) {
  TBytesDaPagina pagina;
  pagina.bytes = LerBytes(path, input);
  const std::string_view view = pagina.bytes.View();
  const TCharsetDaPagina charset = CharsetDaPagina(view, forcado, linhasDeExecucao);
  pagina.utf8 = charset.charset == TCharset::Utf8;
  // Bytes merely guessed to be UTF-8 are valid; said to be, they must be.
  if (pagina.utf8 && charset.origem != TOrigemCharset::Deduzido) {
    if (const auto invalido = PrimeiroByteInvalidoUtf8(view, linhasDeExecucao)) {
      throw EFalhaError((path == "-" ? std::string("a entrada padrão") : QuotedName(path)) +
                        " não é UTF-8 válido: byte inválido no deslocamento " +
                        std::to_string(*invalido) + " (contado a partir de 0)");
    }
  }
  CheckNulPadding(view);
  return pagina;
}

}  // namespace rolvane::cli
