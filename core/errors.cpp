/*
 * Builds the errors' texts once, at construction, so what() only returns a stored string.
 */
#include "core/errors.h"

#include "core/encoding.h"

namespace rolvane {

// message_ is declared before utf8_, so the conversion reads the filled member.
Exception::Exception(std::u16string message)
    : message_(std::move(message)), utf8_(TextToUtf8(message_)) {}

void Exception::SetEntrada(std::u16string_view cest, std::u16string_view ncm) {
  if (!entrada_)
    entrada_ = TEntradaDoErro{std::u16string(cest), std::u16string(ncm)};
}

EArgumentOutOfRangeException::EArgumentOutOfRangeException()
    : Exception(u"Argument out of range") {}

}  // namespace rolvane
