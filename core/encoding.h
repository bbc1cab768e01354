// Conversions between UTF-16 text and the byte encodings the program meets: UTF-8 (pages,
// the CLI's streams) and Windows-1252 (pages without a UTF-8 charset, accent folding).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rolvane {

// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::u16string Utf8ToText(std::string_view bytes);
// The offset of the first byte that does not begin a valid UTF-8 sequence (overlong forms,
// surrogates, values above U+10FFFF and sequences cut short are invalid), or none: where
// Utf8ToText would first put a U+FFFD.
std::optional<size_t> PrimeiroByteInvalidoUtf8(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string TextToUtf8(std::u16string_view text);
// TextToUtf8 written at `out`, which has room for three bytes per code unit (a pair's four
// bytes stand for two units); returns the end of what it wrote.
char* WriteUtf8(std::u16string_view text, char* out);

std::u16string Windows1252ToText(std::string_view bytes);
// The Windows-1252 byte of a code unit, or '?' when the code page has none.
unsigned char TextUnitToWindows1252(char16_t unit);

}  // namespace rolvane
