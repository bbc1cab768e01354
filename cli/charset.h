// The character set of a saved page, found as a browser would find it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace rolvane::cli {

enum class TCharset { Utf8, Windows1252 };

// How the charset was chosen: an invalid UTF-8 byte is an error only when the page or the user
// said UTF-8, never when the bytes merely looked like it.
enum class TOrigemCharset { Forcado, MarcaDeOrdem, Declarado, Deduzido };

struct TCharsetDaPagina {
  TCharset charset;
  TOrigemCharset origem;
};

// In this order: `forcado` when given; a UTF-8 byte order mark; a charset declared in the
// first 1 024 bytes (<meta charset>, <meta http-equiv="Content-Type" content="...charset=">,
// an XML declaration's encoding) that names UTF-8 or Windows-1252 (ISO-8859-1 and US-ASCII
// count as Windows-1252, as browsers treat them); else UTF-8 when the bytes are valid UTF-8,
// and Windows-1252 when they are not.
TCharsetDaPagina CharsetDaPagina(std::string_view bytes, std::optional<TCharset> forcado,
                                 unsigned linhasDeExecucao = 1);

// The charset a declared name stands for; none for a name this program does not read.
std::optional<TCharset> CharsetDoNome(std::string_view nome);

}  // namespace rolvane::cli
