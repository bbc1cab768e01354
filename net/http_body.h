// An answer's body as lines of text: decoded as UTF-8 or Windows-1252 by its "Content-Type:"
// value, split at every line break, ended at its first U+0000.
#pragma once

#include <string_view>

#include "core/text_ops.h"

namespace rolvane::http {

// How the body's bytes are read: by what the server declares, or as the user says.
enum class BodyCharset { kDeclared, kUtf8, kWindows1252 };

// Whether the body reads as UTF-8, by the "Content-Type:" value (empty when none) unless
// `charset` says otherwise; a leading UTF-8 byte order mark makes it so whatever they say.
bool BodyIsUtf8(std::string_view body, std::string_view contentType,
                BodyCharset charset = BodyCharset::kDeclared);

// The body as lines of text, decoded as BodyIsUtf8 decides.
TextList DecodeBody(std::string_view body, std::string_view contentType,
                    BodyCharset charset = BodyCharset::kDeclared);
// The page's text (PageText) split at every CR LF, lone CR and lone LF.
TextList BodyLines(std::string_view body, bool utf8);

}  // namespace rolvane::http
