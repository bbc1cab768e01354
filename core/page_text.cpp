/*
 * Turns a page's raw bytes into text in two steps: BytesDoTexto settles the encoding and where the
 * bytes end, then either PageText decodes them whole to UTF-16 or Utf8DaPagina yields UTF-8.
 * CheckNulPadding is a separate test on the raw bytes, which throws when a cut at the first NUL
 * would drop text.
 */
#include "core/page_text.h"

#include <cstring>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"

namespace rolvane {

bool StartsWithUtf8ByteOrderMark(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF";
}

void CheckNulPadding(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos)
    return;
  // The length is given because the literal starts with a NUL, where a plain C string would end.
  const size_t text = bytes.find_first_not_of(std::string_view("\0 \t\r\n\f\v", 7), nul);
  if (text == std::string_view::npos)
    return;
  throw EPaginaError(u"A página tem um caractere U+0000 no byte " +
                     FormatInteger(static_cast<int32_t>(nul)) +
                     u" (contado a partir de 0) seguido de mais texto: lida só até ali, ela "
                     u"ficaria incompleta");
}

TBytesDoTexto BytesDoTexto(std::string_view bytes, bool utf8) {
  if (StartsWithUtf8ByteOrderMark(bytes)) {
    bytes.remove_prefix(3);
    utf8 = true;
  }
  // Cutting the bytes there cuts the text at its first U+0000: a sequence the NUL breaks off
  // is just as invalid at the bytes' end.
  const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
  if (nul != nullptr)
    bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()));
  return {bytes, utf8};
}

// The result points into the page's bytes or into copia, so both must outlive its use.
std::string_view Utf8DaPagina(TBytesDoTexto pagina, std::string& copia) {
  if (pagina.utf8 && !PrimeiroByteInvalidoUtf8(pagina.bytes))
    return pagina.bytes;
  constexpr size_t kBloco = size_t{1} << 16;
  std::vector<char16_t> unidades(kBloco);
  // One UTF-16 unit takes at most three bytes of UTF-8; a surrogate pair takes four for its two
  // units.
  std::vector<char> utf8(3 * kBloco);
  copia.clear();
  copia.reserve(pagina.bytes.size() + pagina.bytes.size() / 8);
  std::string_view resto = pagina.bytes;
  while (!resto.empty()) {
    const std::string_view bloco = resto.substr(0, kBloco);
    size_t escritas = bloco.size();
    size_t lidos = bloco.size();
    if (pagina.utf8) {
      // lidos may fall short of the block when a sequence straddles its end; the bytes left over
      // begin the next block.
      lidos = DecodeUtf8(bloco, bloco.size() == resto.size(), unidades.data(), escritas);
    } else {
      DecodeWindows1252(bloco, unidades.data());
    }
    const char* fim = WriteUtf8(std::u16string_view(unidades.data(), escritas), utf8.data());
    copia.append(utf8.data(), static_cast<size_t>(fim - utf8.data()));
    resto.remove_prefix(lidos);
  }
  return copia;
}

Text PageText(std::string_view bytes, bool utf8) {
  const TBytesDoTexto texto = BytesDoTexto(bytes, utf8);
  return texto.utf8 ? Utf8ToText(texto.bytes) : Windows1252ToText(texto.bytes);
}

}  // namespace rolvane
