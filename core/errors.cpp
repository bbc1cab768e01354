#include "core/errors.h"

#include "core/encoding.h"

namespace rolvane {

Exception::Exception(std::u16string message)
    : message_(std::move(message)), utf8_(TextToUtf8(message_)) {}

EArgumentOutOfRangeException::EArgumentOutOfRangeException()
    : Exception(u"Argument out of range") {}

}  // namespace rolvane
