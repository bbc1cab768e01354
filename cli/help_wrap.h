// The help text as a console shows it: long lines wrapped at blanks, never inside a word.
#pragma once

#include <string>
#include <string_view>

namespace rolvane::cli {

// Wraps each line of the UTF-8 text that is too long for a console of `columns` columns at
// its last blank that fits; 0 columns (a file or a pipe) leaves the text as it is. A line filling
// the whole width would make the console start another one by itself, so lines keep to
// `columns` - 1 characters. A continued line lines up with the line's text: an option's
// description, an item after its number, or the line's own indentation. A word longer
// than the width stays whole.
std::string WrapHelp(std::string_view text, int columns);

}  // namespace rolvane::cli
