// Bytes to text: the one rule by which the downloaded body and a saved page become the page's
// text. A UTF-8 byte order mark says more about the bytes than any declared charset: it
// makes the page UTF-8 and is dropped. The text ends at its first U+0000, as a C string
// would; line breaks stay for the reader to drop.
#pragma once

#include <string>
#include <string_view>

#include "core/text_ops.h"

namespace rolvane {

bool StartsWithUtf8ByteOrderMark(std::string_view bytes);

// A page ends at its first U+0000 only when nothing but white space and more U+0000 follows
// it: a page cut there would silently lose the rest. Otherwise throws EPaginaError naming
// the byte's offset.
void CheckNulPadding(std::string_view bytes);
// The bytes the page's text is decoded from, and in which encoding: without a leading byte
// order mark, and ending before the first NUL byte, the only byte that decodes to U+0000 in
// either encoding. A reader that decodes block by block starts from these.
struct TBytesDoTexto {
  std::string_view bytes;
  bool utf8;
};
TBytesDoTexto BytesDoTexto(std::string_view bytes, bool utf8);

// The page's text in valid UTF-8, for a reader that parses UTF-8: exactly
// TextToUtf8(PageText(...)), without holding the text. Bytes that are valid UTF-8 already
// are handed back as they lie; any other is converted block by block into `copia`.
std::string_view Utf8DaPagina(TBytesDoTexto pagina, std::string& copia);

// The page's text, decoded as UTF-8 when `utf8` is set or the bytes start with a byte order
// mark, else as Windows-1252.
Text PageText(std::string_view bytes, bool utf8);

}  // namespace rolvane
