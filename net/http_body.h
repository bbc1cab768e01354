// An answer's body as lines of text: decoded as UTF-8 or Windows-1252 by its "Content-Type:"
// value, split at every line break, ended at its first U+0000.
#pragma once

#include <string_view>

#include "core/text_ops.h"

namespace rolvane::http {

// How the body's bytes are read: by what the server declares, or as the user says.
enum class BodyCharset { kDeclared, kUtf8, kWindows1252 };

// The body as lines of text, decoded by the "Content-Type:" value (empty when none) unless
// `charset` says otherwise.
TextList DecodeBody(std::string_view body, std::string_view contentType,
                    BodyCharset charset = BodyCharset::kDeclared);

}  // namespace rolvane::http
