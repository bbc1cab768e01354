// Conversions between the reader's UTF-16 texts and QString (both UTF-16: no recoding).
#pragma once

#include <QString>

#include "core/text_ops.h"

namespace rolvane {

inline QString ToQString(TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text ToText(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace rolvane
