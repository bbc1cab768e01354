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
// Utf8ToText of one block of a longer text, written at `out` (room for one unit per byte);
// sets `written` to the units written and returns the bytes decoded. Unless `last`, a
// sequence that is valid so far but cut by the block's end is left for the next block, so
// the blocks' units joined are the whole text's.
size_t DecodeUtf8(std::string_view bytes, bool last, char16_t* out, size_t& written);
// The offset of the first byte that does not begin a valid UTF-8 sequence (overlong forms,
// surrogates, values above U+10FFFF and sequences cut short are invalid), or none: where
// Utf8ToText would first put a U+FFFD.
std::optional<size_t> PrimeiroByteInvalidoUtf8(std::string_view bytes);
// The same on up to `threads` threads, one part of the bytes each.
std::optional<size_t> PrimeiroByteInvalidoUtf8(std::string_view bytes, unsigned threads);
// Unpaired surrogates become U+FFFD.
std::string TextToUtf8(std::u16string_view text);
// TextToUtf8 written at `out`, which has room for three bytes per code unit (a pair's four
// bytes stand for two units); returns the end of what it wrote.
char* WriteUtf8(std::u16string_view text, char* out);

std::u16string Windows1252ToText(std::string_view bytes);
// Windows1252ToText written at `out`, one unit per byte.
void DecodeWindows1252(std::string_view bytes, char16_t* out);
// The bytes the UTF-8 of Windows-1252 bytes takes.
size_t Utf8SizeOfWindows1252(std::string_view bytes);
// Rewrites the `n` Windows-1252 bytes at `data` as the UTF-8 of their text, in place; the
// buffer has room for `utf8Size` bytes, what Utf8SizeOfWindows1252 gives for them.
void Windows1252ToUtf8InPlace(char* data, size_t n, size_t utf8Size);
// The Windows-1252 byte of a code unit, or '?' when the code page has none.
unsigned char TextUnitToWindows1252(char16_t unit);

}  // namespace rolvane
